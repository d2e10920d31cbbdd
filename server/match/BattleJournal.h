#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/GameTypes.h"

namespace keelwright {

// What another instance needs to rebuild a battle: how it was set up and the inputs it accepted in
// order (BattleSession's journal entries).
struct BattleRecord {
    std::string id;
    GameMode mode = GameMode::Classic;
    MatchType type = MatchType::Casual;
    int32_t seed = 0;
    std::array<std::string, 2> names;
    std::array<std::string, 2> accounts;  // ranked only
    std::array<int32_t, 2> ratings{};     // before the battle
    std::string host;  // as claimed: the instance it was taken from
    std::vector<std::string> entries;
};

// Where a ranked account is seated: its battle and the instance hosting it.
struct SeatRecord {
    std::string battleId;
    std::string host;
    bool hostAlive = false;
};

enum class JournalWrite {
    Written,
    Failed,  // Redis could not be reached, or the battle's record is not there
    Moved,   // another instance took the battle over: this copy of it is stale
};

// The battles of several instances kept where any of them can take a battle over when its host
// dies. Each call is one round trip; false or nullopt when the store could not be reached.
class IBattleJournal {
public:
    virtual ~IBattleJournal() = default;
    // A new battle hosted here, with its ranked players' seats.
    virtual bool Begin(const BattleRecord& battle) = 0;
    // An input the battle accepted.
    virtual JournalWrite Append(const std::string& id, std::string_view entry) = 0;
    // The battle ended (or its journal cannot be trusted any more): its record and seats go. False
    // when the store could not be reached.
    virtual bool End(const std::string& id) = 0;
    // The battles an instance hosts.
    virtual std::vector<std::string> HostedBy(const std::string& instance) = 0;
    // Takes over a battle whose host stopped answering: its record when this instance hosts it now;
    // nullopt when it is gone, its host still answers, or it is hosted here already (`host` then
    // names the host, empty when gone).
    virtual std::optional<BattleRecord> Claim(const std::string& id, std::string& host) = 0;
    virtual std::optional<SeatRecord> SeatOf(const std::string& accountId) = 0;
    virtual bool Connected() const = 0;
};

}  // namespace keelwright
