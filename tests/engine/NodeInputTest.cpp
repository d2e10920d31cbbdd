/*
 * Feeds pointer, text and key input to a small node tree through the event system and checks what
 * the components receive. The fixture gives each of its tests a fresh root, and the helpers place
 * nodes by top-left screen coordinates, so the points a test presses can be read off its layout.
 * Some effects show at once, such as hit tests and press tints; others are read after Frames() has
 * run, such as masked text and scene changes. The last test needs no engine and checks how command
 * line arguments are parsed.
 */
#include "engine/Button.h"
#include "engine/Graphics.h"
#include "engine/InputField.h"
#include "TestSupport.h"

namespace keelwright {
namespace {

// Places a node like the kit's builders: top-left anchored, (x, -y) in the y-up space.
Node* Put(Node* parent, const std::string& name, float x, float y, float w, float h) {
    // The raw pointer stays valid after the returned Ptr is gone, because the parent's child list
    // holds the node as well.
    Node* n = Node::Create(name, parent).get();
    // Both anchors and the pivot sit on the top-left corner, so sizeDelta is the plain size and
    // only y changes sign: a box put at (100, 200) gets the position (100, -200).
    n->anchorMin = n->anchorMax = n->pivot = {0, 1};
    n->anchoredPosition = {x, -y};
    n->sizeDelta = {w, h};
    return n;
}

// Counts the events a node receives.
class Recorder : public Component {
public:
    std::vector<std::string> got;
    // The mask names the same events that the handlers below record; a handler added here needs
    // its flag too.
    unsigned HandledPointerEvents() const override {
        return PointerDown | PointerUp | PointerClick | PointerBeginDrag | PointerDrag | PointerEndDrag | PointerEnter |
               PointerExit;
    }
    void OnPointerDown(PointerEvent&) override { got.push_back("down"); }
    void OnPointerUp(PointerEvent&) override { got.push_back("up"); }
    void OnPointerClick(PointerEvent&) override { got.push_back("click"); }
    void OnBeginDrag(PointerEvent&) override { got.push_back("begin"); }
    void OnDrag(PointerEvent&) override {
        // Repeated drags collapse into one entry, so the expected lists don't depend on how many
        // moves a drag is split into.
        if (got.empty() || got.back() != "drag") got.push_back("drag");
    }
    void OnEndDrag(PointerEvent&) override { got.push_back("end"); }
    void OnPointerEnter(PointerEvent&) override { got.push_back("enter"); }
    void OnPointerExit(PointerEvent&) override { got.push_back("exit"); }
};

class NodeInputTest : public test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        root = Engine::CreateObject("Root");
        Frames();
    }
    Recorder& Target(Node* parent, const std::string& name, float x, float y, float w, float h) {
        Node* n = Put(parent, name, x, y, w, h);
        n->AddComponent<Image>();
        return n->AddComponent<Recorder>();
    }
    Node::Ptr root;
};

TEST_F(NodeInputTest, TransformsBetweenScreenAndLocalSpace) {
    Node* a = Put(root.get(), "A", 100, 200, 300, 100);
    Node* b = Put(a, "B", 10, 20, 50, 40);
    EXPECT_EQ(a->ScreenRect(), (Rect{100, 200, 300, 100}));
    EXPECT_EQ(b->ScreenRect(), (Rect{110, 220, 50, 40}));
    a->localScale = {2, 2, 1};
    // A scales about its top-left corner, so B's offset (10, 20) becomes (20, 40) and its size
    // doubles: 100 + 20 = 120 and 200 + 40 = 240.
    EXPECT_EQ(b->ScreenRect(), (Rect{120, 240, 100, 80}));
    // The point is 50 right of B's corner and 40 below it; divided by the scale of 2 that is 25
    // and 20, with y negated.
    const Vec2 local = b->ScreenToLocal({170, 280});
    EXPECT_NEAR(local.x, 25, 1e-3);
    EXPECT_NEAR(local.y, -20, 1e-3);  // half-way down the box: y runs up from its top-left pivot
    const Vec2 back = b->LocalToScreenPoint(local);
    EXPECT_NEAR(back.x, 170, 1e-3);
    EXPECT_NEAR(back.y, 280, 1e-3);
    a->rotation = 90;
    const Rect r = a->ScreenRect();  // turned a quarter about its top-left corner, counter-clockwise
    // ScreenRect is the box around the turned node: A covers 600 x 200 once scaled, and the
    // quarter turn swaps the sides.
    EXPECT_NEAR(r.w, 200, 1e-3);
    EXPECT_NEAR(r.h, 600, 1e-3);

    // Find, paths and sibling order.
    Node* c = Put(a, "C", 0, 0, 1, 1);
    // Find reaches a grandchild by its bare name, while FindPath follows the names step by step
    // and gives null when one is missing.
    EXPECT_EQ(root->Find("B"), b);
    EXPECT_EQ(root->FindPath("A/C"), c);
    EXPECT_EQ(root->FindPath("A/missing"), nullptr);
    c->SetAsFirstSibling();
    EXPECT_EQ(a->Children().front().get(), c);
    EXPECT_EQ(b->SiblingIndex(), 1);
}

TEST_F(NodeInputTest, ClickDragAndTheTopmostTarget) {
    auto& under = Target(root.get(), "Under", 0, 0, 400, 400);
    // Created after Under, so it lies on top where the two overlap.
    auto& over = Target(root.get(), "Over", 100, 100, 100, 100);
    Click({150, 150});
    EXPECT_EQ(over.got, (std::vector<std::string>{"enter", "down", "up", "click"}));
    // A hover on the lower node is allowed but not required; what must not reach it is the press.
    EXPECT_TRUE(under.got.empty() || under.got == std::vector<std::string>{"enter"});

    // A touch that moves past the threshold drags instead of clicking; touches never hover.
    over.got.clear();
    // The pointer ends 30 pixels lower, still inside the box, so it is the distance that rules out
    // the click. Note that "up" comes before "end".
    Drag({150, 150}, {150, 180}, 6);
    EXPECT_EQ(over.got, (std::vector<std::string>{"down", "begin", "drag", "up", "end"}));
    // A small wobble under the threshold is still a click.
    over.got.clear();
    Drag({150, 150}, {155, 153}, 3);
    EXPECT_EQ(over.got, (std::vector<std::string>{"down", "up", "click"}));
    // Releasing elsewhere is no click.
    over.got.clear();
    // No move is sent between press and release, so no drag begins. The release lands on Under,
    // yet "up" still goes to the node that took the press.
    EventSystem::Current().PointerDown(3, 0, {150, 150});
    EventSystem::Current().PointerUp(3, 0, {350, 350});
    EXPECT_EQ(over.got, (std::vector<std::string>{"down", "up"}));
}

TEST_F(NodeInputTest, ClippingInactiveNodesAndGroupsShapeHitTests) {
    Node* clip = Put(root.get(), "Clip", 0, 0, 200, 200);
    clip->AddComponent<RectMask>();
    // The box spans 150 to 350 both ways and the clip ends at 200, so (170, 170) is in both while
    // (250, 250) is only in the box.
    auto& inside = Target(clip, "Inside", 150, 150, 200, 200);  // half outside the clip
    EXPECT_EQ(EventSystem::Current().Raycast({170, 170}), &inside.GetNode());
    EXPECT_EQ(EventSystem::Current().Raycast({250, 250}), nullptr);

    auto& blocked = Target(root.get(), "Group", 500, 500, 100, 100);
    auto& group = blocked.GetNode().AddComponent<CanvasGroup>();
    // Hit tests read the group's flag and the active state afresh: no frame runs between a change
    // and its check.
    group.blocksRaycasts = false;
    EXPECT_EQ(EventSystem::Current().Raycast({550, 550}), nullptr);
    group.blocksRaycasts = true;
    EXPECT_EQ(EventSystem::Current().Raycast({550, 550}), &blocked.GetNode());
    blocked.GetNode().SetActive(false);
    EXPECT_EQ(EventSystem::Current().Raycast({550, 550}), nullptr);
}

TEST_F(NodeInputTest, AButtonThatDestroysItsOwnDialogIsSafe) {
    Node* dialog = Put(root.get(), "Dialog", 0, 0, 500, 500);
    Node* face = Put(dialog, "Close", 10, 10, 100, 50);
    auto& img = face->AddComponent<Image>();
    auto& button = face->AddComponent<Button>();
    int clicks = 0;
    button.AddListener([&] {
        ++clicks;
        // This destroys the node whose button is still calling its listeners. The listener added
        // next must run all the same, which brings the count to 2.
        dialog->Destroy();
    });
    button.AddListener([&] { ++clicks; });
    Click({50, 30});
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(dialog->Destroyed());
    // A destroyed node stops taking hits immediately, before its components are released.
    EXPECT_EQ(EventSystem::Current().Raycast({50, 30}), nullptr);
    Frames();  // the destroyed components are released at the end of the frame
    Click({50, 30});
    EXPECT_EQ(clicks, 2);
    (void)img;
}

TEST_F(NodeInputTest, ButtonTintsFollowItsStates) {
    Node* face = Put(root.get(), "Face", 0, 0, 100, 100);
    auto& img = face->AddComponent<Image>();
    auto& b = face->AddComponent<Button>();
    b.colors.pressed = {0.5f, 0.5f, 0.5f, 1};
    b.colors.disabled = {0.2f, 0.2f, 0.2f, 0.5f};
    // Press and release change the tint directly, so it is checked without running a frame.
    EventSystem::Current().PointerDown(0, 0, {50, 50});
    EXPECT_EQ(img.stateTint, b.colors.pressed);
    EventSystem::Current().PointerUp(0, 0, {50, 50});
    EXPECT_EQ(img.stateTint, b.colors.normal);
    b.interactable = false;
    Frames();
    EXPECT_EQ(img.stateTint, b.colors.disabled);
    int clicks = 0;
    b.AddListener([&] { ++clicks; });
    // A button that is not interactable swallows the click: the listener never runs.
    Click({50, 50});
    EXPECT_EQ(clicks, 0);
}

TEST_F(NodeInputTest, TextFieldsLimitMaskAndShowThePlaceholder) {
    Node* field = Put(root.get(), "Field", 0, 0, 400, 60);
    field->AddComponent<Image>();
    auto& text = Put(field, "Text", 0, 0, 400, 60)->AddComponent<Text>();
    auto& hint = Put(field, "Placeholder", 0, 0, 400, 60)->AddComponent<Text>();
    hint.SetText("Password");
    auto& input = field->AddComponent<InputField>();
    input.textComponent = &text;
    input.placeholder = &hint;
    input.characterLimit = 4;
    input.password = true;
    Frames();
    EXPECT_TRUE(hint.GetNode().ActiveSelf());
    Click({100, 30});
    EXPECT_TRUE(input.Focused());
    // The alef is two bytes in UTF-8 but counts as one character, so the value now holds three of
    // the four allowed and only "c" of the next text fits.
    EventSystem::Current().Text("ab\xd7\x90");  // two letters and a Hebrew alef
    EventSystem::Current().Text("cdef");
    // The literal is split because a hex escape takes every hex digit that follows, and "c" is
    // one.
    EXPECT_EQ(input.Value(), "ab\xd7\x90" "c");
    EventSystem::Current().Key(ITextInputTarget::Key::Backspace);
    EXPECT_EQ(input.Value(), "ab\xd7\x90");
    EventSystem::Current().Key(ITextInputTarget::Key::Backspace);  // removes the whole alef
    EXPECT_EQ(input.Value(), "ab");
    Click({900, 900});  // elsewhere: focus leaves
    EXPECT_FALSE(input.Focused());
    Frames();
    // The mask shows one star per character, while Value() keeps the real text.
    EXPECT_EQ(text.GetText(), "**");
    EXPECT_FALSE(hint.GetNode().ActiveSelf());
}

TEST_F(NodeInputTest, SlidersFollowThePointer) {
    Node* track = Put(root.get(), "Slider", 100, 100, 400, 40);
    track->AddComponent<Image>();
    Node* fill = Node::Create("Fill", track).get();
    auto& s = track->AddComponent<Slider>();
    s.fillRect = fill;
    s.minValue = 0;
    s.maxValue = 10;
    s.wholeNumbers = true;
    // Starts outside the slider's range, so a match below proves that the callback ran.
    float seen = -1;
    s.onValueChanged = [&](float v) { seen = v; };
    Drag({200, 120}, {400, 120}, 4, 0, false);
    // That is 7.5 on a scale of 0 to 10, which wholeNumbers rounds to 8.
    EXPECT_EQ(s.Value(), 8);  // 300 of 400 pixels
    EXPECT_EQ(seen, 8);
    // The track ends at x = 500. The held pointer keeps driving the slider beyond it, and the
    // value stops at maxValue.
    EventSystem::Current().PointerMove(0, {900, 120});
    EventSystem::Current().PointerUp(0, 0, {900, 120});
    EXPECT_EQ(s.Value(), 10);
    // The fill's right anchor is the value's share of the range, here 10 of 10.
    EXPECT_FLOAT_EQ(fill->anchorMax.x, 1.0f);
}

TEST_F(NodeInputTest, ScenesChangeAtTheEndOfTheFrame) {
    std::vector<std::string> built;
    Engine::RegisterScene("One", [&] { built.push_back("One"); Engine::CreateObject("one"); });
    Engine::RegisterScene("Two", [&] { built.push_back("Two"); Engine::CreateObject("two"); });
    Engine::Open("One");
    Frames();
    EXPECT_EQ(Engine::CurrentScene(), "One");
    auto keep = Engine::CreateObject("Keep");
    // Marks the object to survive the switch to "Two", unlike "one", which goes with its scene.
    Engine::DontDestroyOnLoad(keep);

    // A handler opens a scene and returns safely; the switch waits for the frame's end.
    Node* one = Engine::FindObject("one");
    Node* face = Put(one, "Go", 0, 0, 100, 100);
    face->AddComponent<Image>();
    auto& b = face->AddComponent<Button>();
    bool after = false;
    b.AddListener([&] {
        Engine::Open("Two");
        // Read inside the handler, right after Open: the old scene, and the button running this
        // code, must still be there.
        after = Engine::CurrentScene() == "One";
    });
    Click({50, 50});
    EXPECT_TRUE(after);
    Frames();
    EXPECT_EQ(Engine::CurrentScene(), "Two");
    EXPECT_EQ(Engine::FindObject("one"), nullptr);
    EXPECT_NE(Engine::FindObject("two"), nullptr);
    EXPECT_NE(Engine::FindObject("Keep"), nullptr);
    // Each builder ran once, in the order the scenes were opened.
    EXPECT_EQ(built, (std::vector<std::string>{"One", "Two"}));
}

TEST(CommandLine, ParsesTheGameOptions) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // The first argument stands for the program name. A number must use up its whole text, so "3x"
    // fails; a safe area needs exactly four values and a height above zero.
    const Case cases[] = {
        {{"kw"}, true},
        {{"kw", "--headless", "--frames", "3", "--screenshot", "a.png", "--size", "1080x1920"}, true},
        {{"kw", "--scene", "MainMenu", "--safe-area", "0,100,1080,2300"}, true},
        {{"kw", "-keelwright-profile", "p2"}, true},
        {{"kw", "--keelwright-profile"}, true},  // a missing value keeps the default profile
        {{"kw", "--frames"}, false},
        {{"kw", "--frames", "0"}, false},
        {{"kw", "--frames", "3x"}, false},
        {{"kw", "--size", "1080"}, false},
        {{"kw", "--size", "10x10"}, false},
        {{"kw", "--safe-area", "0,0,100"}, false},
        {{"kw", "--safe-area", "0,0,100,0"}, false},
        {{"kw", "--safe-area", "0,0,1,1,1"}, false},
        {{"kw", "--fullscreen"}, false},
        {{"kw", "https://invite.example/?room=3FA9C01B2E"}, true},  // the launch link, read by start-up
        {{"kw", "keelwright://join/3FA9C01B2E", "--headless"}, true},
        {{"kw", "stray"}, false},
    };
    for (const auto& c : cases) {
        const auto cl = CommandLine::Parse(c.args);
        // An empty error is what marks success; the message adds the last argument to tell the
        // cases apart.
        EXPECT_EQ(cl.error.empty(), c.ok) << c.args.back() << ": " << cl.error;
    }
    const auto cl = CommandLine::Parse({"kw", "--headless", "--screenshot", "s.png", "--size", "720x1280", "--safe-area",
                                        "0,100,720,1180"});
    EXPECT_TRUE(cl.options.headless);
    EXPECT_EQ(cl.options.frames, 1);  // a screenshot alone means one frame
    EXPECT_EQ(cl.options.width, 720);
    EXPECT_EQ(cl.options.height, 1280);
    // The four values are x, y, width and height, not two corners: 100 + 1180 reaches the window's
    // height of 1280.
    EXPECT_EQ(cl.options.safeArea, (Rect{0, 100, 720, 1180}));
}

}  // namespace
}  // namespace keelwright
