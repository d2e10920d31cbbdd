#include "ui/GameServices.h"

#include "content/ContentDatabase.h"
#include "core/Clock.h"
#include "match/GameSession.h"
#include "profile/SaveService.h"
#include "ui/Locale.h"

namespace keelwright {

GameServices::GameServices() { GameSession::Use(&match); }

GameServices::~GameServices() {
    if (&GameSession::Current() == &match) GameSession::Use(nullptr);
}

void GameServices::UseSaveStorage(std::unique_ptr<ISaveStorage> storage) {
    SaveService::SetStorage(std::move(storage));
}

void GameServices::UseContent(const ContentCatalog& catalog) { ContentDatabase::Load(&catalog); }

void GameServices::UseClock(const IClock* clock) { Clock::Set(clock); }

void GameServices::UseHebrew(bool hebrew) { Locale::SetLanguage(hebrew); }

void GameServices::Reset() {
    SaveService::Unload();
    Locale::SetLanguage(false);
    match = MatchContext{};
}

}  // namespace keelwright
