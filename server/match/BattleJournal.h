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
    // Grows by one with every claim: a host writes only at the epoch it holds, so the copy of an
    // instance that was thought dead (and woke up) is refused everything once another took it over.
    uint64_t epoch = 1;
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
    Failed,   // the store could not be reached: nothing is known
    Missing,  // the battle's record is not there (the store lost it): the host writes it again
    Moved,    // another instance holds the battle at a later epoch, or it ended: this copy is stale
};

// The battles of several instances kept where any of them can take a battle over when its host
// dies. Each call is one round trip; false or nullopt when the store could not be reached.
class IBattleJournal {
public:
    virtual ~IBattleJournal() = default;
    // A new battle hosted here at the record's epoch, with its ranked players' seats.
    virtual bool Begin(const BattleRecord& battle) = 0;
    // An input the battle accepted, written only while this instance hosts it at `epoch`.
    virtual JournalWrite Append(const std::string& id, uint64_t epoch, std::string_view entry) = 0;
    // Writes the whole record again from the host's own copy (set-up, epoch and every entry) when the
    // store lost it or missed inputs; Moved when another instance holds it or it ended meanwhile.
    virtual JournalWrite Restore(const BattleRecord& battle) = 0;
    // The battle ended at `epoch`: its record goes (a marker stays a while so that a stale copy cannot
    // write it again), and its seats. False when the store could not be reached.
    virtual bool End(const std::string& id, uint64_t epoch) = 0;
    // The instance hosting the battle now; "" when it is gone or the store cannot be reached.
    virtual std::string HostOf(const std::string& id) = 0;
    // The battles an instance hosts.
    virtual std::vector<std::string> HostedBy(const std::string& instance) = 0;
    // Takes over a battle whose host stopped answering: its record when this instance hosts it now;
    // nullopt when it is gone, its host still answers, or it is hosted here already (`host` then
    // names the host, empty when gone).
    virtual std::optional<BattleRecord> Claim(const std::string& id, std::string& host) = 0;
    virtual std::optional<SeatRecord> SeatOf(const std::string& accountId) = 0;
    virtual bool Connected() const = 0;
    // Grows each time the link to the store is made again after it was lost: the store may have
    // restarted and lost records, which their hosts then write again.
    virtual uint64_t Generation() const { return 0; }
};

}  // namespace keelwright
