#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace keelwright {

// An advertising network's full-screen advert.
class IInterstitialProvider {
public:
    virtual ~IInterstitialProvider() = default;
    // True: an advert is now on screen and `finished` will be called when it closes. False: no
    // advert is ready (the provider may start loading one) and `finished` will not be called.
    virtual bool TryShow(std::function<void()> finished) = 0;
};

// The pacing of interstitial adverts between battles: the first may come after the third completed
// battle of a process, then after every third completed battle at most once every two minutes. The
// return to the menus waits for the advert to close, but never longer than WatchdogSeconds of real
// time: a provider that never reports the close does not strand the player.
class ReleaseCommerce {
public:
    static constexpr int32_t BattlesPerAdvert = 3;
    static constexpr float MinSecondsBetween = 120.0f;
    static constexpr double WatchdogSeconds = 30.0;

    // None on desktop; set by the platform glue when an advertising network is ready.
    static std::shared_ptr<IInterstitialProvider> Interstitials();
    static void SetInterstitials(std::shared_ptr<IInterstitialProvider> provider);

    // Called when the player leaves a finished battle; `completed` is false for the player's forfeit.
    // `returnToMenu` opens the next scene, at once or when the advert closes.
    static void AfterBattle(bool completed, std::function<void()> returnToMenu);
    // Returns to the menus when an advert has been showing for WatchdogSeconds. While an advert is
    // on screen it runs on every NetworkRunner tick by itself; calling it more often does no harm.
    static void Update();
    // Back to the start of a process: no provider, no battles counted, no advert showing.
    static void Reset();

    static bool Showing();
    static int32_t CompletedBattles();
    static float LastInterstitial();
};

}  // namespace keelwright
