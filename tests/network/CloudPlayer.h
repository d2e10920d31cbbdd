#pragma once

// Players of room tests: each with its own preference map, profile and cloud connection.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "network/FirebaseRooms.h"

namespace keelwright::test {

// An HTTP client that can be cut off (every later request fails at once without a response), that
// can refuse chosen requests the same way, and that shows the test every request it sends.
class SwitchableHttp final : public ICloudHttp {
public:
    explicit SwitchableHttp(ICloudHttp& inner) : _inner(&inner) {}
    bool cut = false;
    std::function<bool(const CloudRequest&)> refuse;
    std::function<void(const CloudRequest&)> sent;
    std::shared_ptr<ICloudCall> Send(const CloudRequest& request) override {
        if (!cut && !(refuse && refuse(request))) {
            auto call = _inner->Send(request);
            if (sent) sent(request);
            return call;
        }
        struct Dead final : ICloudCall {
            std::string body;
            bool Done() const override { return true; }
            int64_t Status() const override { return 0; }
            const std::string& Body() const override { return body; }
            void Cancel() override {}
        };
        return std::make_shared<Dead>();
    }

private:
    ICloudHttp* _inner;
};

struct CloudPlayer {
    CloudPlayer(std::string name, std::string skin, ICloudHttp& http, const CloudEndpoints& endpoints,
                const FirebaseConnection::Config& config = {"test-key", "https://kw-test.firebaseio.com"})
        : name(std::move(name)), skin(std::move(skin)), link(http) {
        CloudPreferences p;
        p.get = [this](std::string_view key) {
            auto it = prefs.find(std::string(key));
            return it == prefs.end() ? std::string() : it->second;
        };
        p.setAndFlush = [this](std::string_view key, std::string_view value) { prefs[std::string(key)] = value; };
        rooms = std::make_unique<RoomClient>(std::make_unique<FirebaseConnection>(config, endpoints, link, p),
                                             [this] { return RoomProfile{this->name, this->skin}; });
    }

    FirebaseConnection& Cloud() { return *rooms->Connection(); }

    std::string name, skin;
    bool paused = false;  // its routines are not advanced
    std::map<std::string, std::string> prefs;
    SwitchableHttp link;
    std::unique_ptr<RoomClient> rooms;
};

}  // namespace keelwright::test
