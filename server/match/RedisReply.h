/*
 * Holds a hiredis reply for the length of a scope; each check gives false or 0 for a null reply,
 * which hiredis returns when the connection fails.
 */
#pragma once

#include <hiredis/hiredis.h>

namespace keelwright {

// One hiredis reply, freed on every path.
struct RedisReply {
    redisReply* r = nullptr;
    explicit RedisReply(void* reply) : r(static_cast<redisReply*>(reply)) {}
    ~RedisReply() {
        if (r) freeReplyObject(r);
    }
    // Clearing the source leaves one owner, so the reply is freed once.
    RedisReply(RedisReply&& o) noexcept : r(o.r) { o.r = nullptr; }
    RedisReply(const RedisReply&) = delete;
    RedisReply& operator=(const RedisReply&) = delete;
    bool Ok() const { return r && r->type != REDIS_REPLY_ERROR; }
    bool Array() const { return r && r->type == REDIS_REPLY_ARRAY; }
    long long Integer() const { return r && r->type == REDIS_REPLY_INTEGER ? r->integer : 0; }
};

}  // namespace keelwright
