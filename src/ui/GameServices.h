#pragma once

#include <memory>

#include "match/MatchContext.h"

namespace keelwright {

struct ContentCatalog;
class IClock;
class ISaveStorage;

// The state a test swaps, in one object the app owns (KeelWrightApp::Game()): the profile's storage,
// the content catalogue, the language, the clock and the current match. The static entry points the
// rest of the code calls (SaveService, ContentDatabase, Locale, Clock, GameSession) read what is
// installed here; the match context itself lives in this object.
class GameServices {
public:
    GameServices();
    ~GameServices();
    GameServices(const GameServices&) = delete;
    GameServices& operator=(const GameServices&) = delete;

    // The match about to be played and the last one's result; GameSession::Current() is this.
    MatchContext match;

    // The profile's storage (forgets the loaded profile; the next read loads from the new one).
    void UseSaveStorage(std::unique_ptr<ISaveStorage> storage);
    // The content catalogue in use.
    void UseContent(const ContentCatalog& catalog);
    // The clock every reading comes from; nullptr restores the system clock. The caller keeps it alive.
    void UseClock(const IClock* clock);
    void UseHebrew(bool hebrew);

    // As at process start for the profile, language and match: no profile in memory (the next read
    // loads the default save file of the data folder), English, no match and no last result. The
    // catalogue and the clock stay as installed.
    void Reset();
};

}  // namespace keelwright
