/*
 * Keeps waiting players in one list per mode and type, each in order of arrival, and takes pairs
 * out of them on request. Add and Remove keep a player in at most one list; Pair runs PairBucket
 * over each list, which marks the players it matched and then closes the gaps. Nothing here locks,
 * so callers must keep calls from overlapping.
 */
#include "MatchQueue.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

namespace keelwright {

// Mode gives the 2 and type the 1, so Extreme Ranked is 3 and the result stays below Buckets.
int MemoryMatchQueue::Bucket(GameMode mode, MatchType type) {
    return (mode == GameMode::Extreme ? 2 : 0) + (type == MatchType::Ranked ? 1 : 0);
}

void MemoryMatchQueue::Add(const QueueEntry& entry) {
    // A player who queues again loses the earlier entry and its place, joining at the back.
    Remove(entry.player);
    _waiting[Bucket(entry.mode, entry.type)].push_back(entry);
}

bool MemoryMatchQueue::Remove(uint64_t player) {
    for (auto& bucket : _waiting) {
        const auto it = std::find_if(bucket.begin(), bucket.end(), [&](const QueueEntry& e) { return e.player == player; });
        if (it != bucket.end()) {
            bucket.erase(it);
            return true;
        }
    }
    return false;
}

bool MemoryMatchQueue::Contains(uint64_t player) const {
    for (const auto& bucket : _waiting)
        for (const auto& e : bucket)
            if (e.player == player) return true;
    return false;
}

size_t MemoryMatchQueue::Count(GameMode mode, MatchType type) const { return _waiting[Bucket(mode, type)].size(); }

std::vector<std::pair<QueueEntry, QueueEntry>> MemoryMatchQueue::Pair(double now) {
    std::vector<std::pair<QueueEntry, QueueEntry>> pairs;
    for (int b = 0; b < Buckets; ++b) PairBucket(_waiting[b], now, pairs);
    return pairs;
}

void MemoryMatchQueue::PairBucket(std::vector<QueueEntry>& waiting, double now,
                                  std::vector<std::pair<QueueEntry, QueueEntry>>& out) {
    const size_t n = waiting.size();
    if (n < 2) return;
    std::vector<bool> taken(n, false);
    // A bucket holds a single type, so its first entry speaks for the rest.
    if (waiting.front().type != MatchType::Ranked) {
        // With five waiting, 0 meets 1, 2 meets 3, and 4 stays for a later call.
        for (size_t i = 0; i + 1 < n; i += 2) {
            out.emplace_back(waiting[i], waiting[i + 1]);
            taken[i] = taken[i + 1] = true;
        }
    } else {
        // Neighbours in rating order (ties by arrival), kept as a linked list so that taken players drop out.
        std::vector<size_t> order(n);
        std::iota(order.begin(), order.end(), size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return waiting[a].rating < waiting[b].rating; });
        constexpr size_t None = static_cast<size_t>(-1);
        // Links run between places in rating order; pos leads from an arrival index to its place,
        // order back again.
        std::vector<size_t> pos(n), prev(n), next(n);
        for (size_t k = 0; k < n; ++k) {
            pos[order[k]] = k;
            prev[k] = k == 0 ? None : k - 1;
            next[k] = k + 1 == n ? None : k + 1;
        }
        auto unlink = [&](size_t k) {
            if (prev[k] != None) next[prev[k]] = next[k];
            if (next[k] != None) prev[next[k]] = prev[k];
        };
        for (size_t i = 0; i < n; ++i) {  // oldest first
            if (taken[i]) continue;
            const size_t k = pos[i];
            // Only the player being served sets the gap: with the default rules, four seconds of
            // waiting accept 100 + 15 * 4 = 160 points.
            const int64_t gap = _rules.Gap(now - waiting[i].joinedAt);
            size_t best = None;
            int64_t bestDiff = 0;
            // The list is sorted by rating, so the closest remaining rating is next to the player
            // on one side or the other.
            for (size_t candidate : {prev[k], next[k]}) {
                if (candidate == None) continue;
                const size_t j = order[candidate];
                const int64_t diff = std::llabs(int64_t{waiting[j].rating} - waiting[i].rating);
                if (diff > gap) continue;
                // At equal distance the earlier arrival wins.
                if (best == None || diff < bestDiff || (diff == bestDiff && j < order[best])) {
                    best = candidate;
                    bestDiff = diff;
                }
            }
            if (best == None) continue;
            const size_t j = order[best];
            taken[i] = taken[j] = true;
            // Both leave the list, so later players see past them to the next free neighbour.
            unlink(k);
            unlink(best);
            out.emplace_back(waiting[i], waiting[j]);
        }
    }
    // Moves the unmatched forward in place, preserving arrival order; keep never overtakes i, so
    // no entry is overwritten before it is read.
    size_t keep = 0;
    for (size_t i = 0; i < n; ++i)
        if (!taken[i]) waiting[keep++] = waiting[i];
    waiting.resize(keep);
}

}  // namespace keelwright
