#pragma once

#include "ui/ScreenUI.h"

namespace keelwright {

// The harbour page: title, wallet, the main buttons, a list of recent events and a dialog.
// A placeholder until the real main menu and rooms lobby replace it.
class MainMenuScreen : public ScreenUI {
public:
    void Start() override;
    void Draw();
    void ShowNotice(const std::string& title, const std::string& body);
};

}  // namespace keelwright
