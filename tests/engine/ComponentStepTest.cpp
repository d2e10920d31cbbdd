#include "TestSupport.h"

namespace keelwright {
namespace {

// Remembers the steps it was handed.
class StepRecorder : public Component {
public:
    std::vector<float> steps;
    void Update(float dt) override { steps.push_back(dt); }
};

using ComponentStepTest = test::EngineTest;

// Each frame hands every active component, at every depth, the clock's frame step; a disabled
// component or an inactive subtree is handed nothing.
TEST_F(ComponentStepTest, EveryActiveComponentIsHandedTheFramesStep) {
    Node::Ptr root = Engine::CreateObject("Root");
    StepRecorder& top = root->AddComponent<StepRecorder>();
    StepRecorder& deep = Node::Create("Child", Node::Create("Middle", root.get()).get())->AddComponent<StepRecorder>();
    StepRecorder& off = Node::Create("Off", root.get())->AddComponent<StepRecorder>();
    off.SetEnabled(false);
    Node* hidden = Node::Create("Hidden", root.get()).get();
    StepRecorder& inHidden = hidden->AddComponent<StepRecorder>();
    hidden->SetActive(false);

    // Steps that are not what the real time advanced by: the clock's frame step is what counts.
    const float steps[] = {1.0f / 60.0f, 0.1f, 0.0f};
    for (const float step : steps) {
        clock.clock.delta = step;
        clock.clock.Advance(0.05);
        Engine::Frame();
    }
    EXPECT_EQ(top.steps, std::vector<float>(std::begin(steps), std::end(steps)));
    EXPECT_EQ(deep.steps, top.steps);
    EXPECT_TRUE(off.steps.empty());
    EXPECT_TRUE(inHidden.steps.empty());
}

}  // namespace
}  // namespace keelwright
