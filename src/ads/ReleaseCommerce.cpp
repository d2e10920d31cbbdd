#include "ads/ReleaseCommerce.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/ServiceRegistry.h"
#include "network/NetworkRunner.h"

namespace keelwright {

namespace {

// One advert on screen: whoever ends it first (the provider's `finished` or the watchdog) returns
// to the menus; every later call does nothing.
struct AdvertOnScreen {
    std::function<void()> returnToMenu;
    double shownAt = 0.0;
    bool done = false;
};

}  // namespace

// The advert provider and pacing, owned by the installed services.
struct CommerceState {
    std::shared_ptr<IInterstitialProvider> interstitials;
    int32_t completedBattles = 0;
    float lastInterstitial = -120.0f;
    std::shared_ptr<AdvertOnScreen> showing;
};

namespace {

CommerceState& C() { return ServiceRegistry::Ensure(ServiceRegistry::Current().commerce); }

// The watchdog rides on the per-frame network tick while an advert is on screen.
const void* WatchdogKey() { return &C(); }

void StopWatchdog() { NetworkRunner::Ticked().Unsubscribe(WatchdogKey()); }

void Finish(const std::shared_ptr<AdvertOnScreen>& show) {
    if (!show || show->done) return;
    show->done = true;
    if (C().showing == show) {
        C().showing.reset();
        StopWatchdog();
    }
    if (auto returnToMenu = std::move(show->returnToMenu)) returnToMenu();
}

}  // namespace

std::shared_ptr<IInterstitialProvider> ReleaseCommerce::Interstitials() { return C().interstitials; }

void ReleaseCommerce::SetInterstitials(std::shared_ptr<IInterstitialProvider> provider) {
    C().interstitials = std::move(provider);
}

void ReleaseCommerce::AfterBattle(bool completed, std::function<void()> returnToMenu) {
    CommerceState& s = C();
    Update();
    if (s.showing) return;
    const auto leave = [&returnToMenu] {
        if (returnToMenu) returnToMenu();
    };
    if (!completed) {
        leave();
        return;
    }
    if (s.completedBattles < INT32_MAX) ++s.completedBattles;
    const double now = Clock::RealtimeSinceStartup();
    const bool due = s.completedBattles >= BattlesPerAdvert && s.interstitials &&
                     now - s.lastInterstitial >= MinSecondsBetween;
    if (!due) {
        leave();
        return;
    }

    auto show = std::make_shared<AdvertOnScreen>();
    show->returnToMenu = std::move(returnToMenu);
    show->shownAt = now;
    s.showing = show;
    const std::weak_ptr<AdvertOnScreen> weak = show;
    const auto provider = s.interstitials;  // kept alive for the call
    const bool shown = provider->TryShow([weak] { Finish(weak.lock()); });
    if (shown) {
        if (s.showing == show) {
            StopWatchdog();
            NetworkRunner::Ticked().Subscribe(WatchdogKey(), [](float) { ReleaseCommerce::Update(); });
        }
        s.completedBattles = 0;
        s.lastInterstitial = static_cast<float>(now);
        return;
    }
    // No advert was ready. A provider that broke its word and already called `finished` has
    // returned to the menus; Finish makes sure that happens exactly once.
    Finish(show);
}

void ReleaseCommerce::Update() {
    const auto show = C().showing;
    if (!show || show->done) return;
    if (Clock::RealtimeSinceStartup() - show->shownAt < WatchdogSeconds) return;
    Log::Warning("[Ads] the advert never reported its close; returning to the menus");
    Finish(show);
}

void ReleaseCommerce::Reset() {
    CommerceState& s = C();
    s.interstitials.reset();
    s.completedBattles = 0;
    s.lastInterstitial = -120.0f;
    // An advert still on screen is forgotten: its late `finished` does nothing.
    if (s.showing) s.showing->done = true;
    s.showing.reset();
    StopWatchdog();
}

bool ReleaseCommerce::Showing() { return C().showing != nullptr; }
int32_t ReleaseCommerce::CompletedBattles() { return C().completedBattles; }
float ReleaseCommerce::LastInterstitial() { return C().lastInterstitial; }

}  // namespace keelwright
