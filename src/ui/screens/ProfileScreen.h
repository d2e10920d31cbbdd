#pragma once

#include <functional>
#include <memory>
#include <string>

#include "assetsgen/Sprite.h"
#include "core/GameTypes.h"
#include "ui/ScreenUI.h"

namespace keelwright {

class InputField;

// "Captain's quarters": the captain's identity line and three tabs — the loadout (flagship over the
// arena, emotes, mastery and the gilded finish), the collection with equip buttons, and the
// settings (captain name, volumes, impact motion, language).
class ProfileScreen : public ScreenUI {
public:
    enum class Tab : int32_t { Loadout = 0, Collection = 1, Settings = 2 };

    bool ScrollOnLandscape() const override { return true; }
    void Start() override;
    void Draw();

    // A volume as the settings show it: value × 100 to the nearest integer (halves to even) + "%".
    static std::string Percent(float value);
    // Width of the mastery rail's gold part for this many wins.
    static float MasteryWidth(int wins);

    Tab CurrentTab() const { return _tab; }
    CosmeticKind Category() const { return _category; }
    // The name field of the settings tab, while it is shown.
    InputField* NameField() const;

private:
    void Loadout(Node* content);
    void Collection(Node* content);
    void CategoryButton(Node* content, const std::string& name, CosmeticKind category, float x);
    void Item(Node* list, int index, const std::string& id, const std::string& name, SpritePtr art, Text* message);
    void Settings(Node* content);
    InputField* Field(Node* parent, const std::string& value, float y, int limit);
    void Volume(Node* parent, const std::string& name, float y, float value, std::function<void(float)> changed);
    void ChangeLanguage(bool hebrew);

    Tab _tab = Tab::Loadout;
    CosmeticKind _category = CosmeticKind::Skin;
    std::weak_ptr<Node> _nameField;
};

}  // namespace keelwright
