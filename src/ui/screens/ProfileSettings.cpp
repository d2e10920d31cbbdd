// The settings tab of the profile screen: captain name, volumes, impact motion and language.
#include "assetsgen/SpriteFactory.h"
#include "engine/InputField.h"
#include "profile/CaptainName.h"
#include "profile/ProfileChoices.h"
#include "profile/SaveService.h"
#include "ui/KeelWrightApp.h"
#include "ui/Locale.h"
#include "ui/screens/MenuServices.h"
#include "ui/screens/ProfileScreen.h"

namespace keelwright {

// The volume, motion and language controls take effect at once through their own handlers, while
// the captain name waits in its field until the SAVE button passes it to Rename.
void ProfileScreen::Settings(Node* content) {
    SaveData& save = SaveService::Data();
    Surface(content, "Preferences", 0, 0, 864, 749, Panel);

    Label(content, "CAPTAIN NAME", 25, 26, 814, 33, {.size = 22, .color = Aqua, .bold = true});
    InputField* name = Field(content, save.playerName, 69, CaptainName::MaxLength);
    // The node is held weakly, so the screen neither keeps a removed field alive nor reads it
    // through a dangling pointer.
    _nameField = name->GetNode().weak_from_this();

    Label(content, "ONLINE PLAY", 25, 166, 814, 33, {.size = 25, .color = Aqua, .bold = true});
    // Only what this build can reach: without online settings FIND MATCH plays the computer.
    const bool rooms = MenuServices::Rooms().Configured(), ranked = KeelWrightApp::RankedServerConfigured();
    // The two flags give four texts, with rooms tested first: rooms false and ranked true, for
    // example, picks the third.
    Label(content,
          rooms && ranked ? "Matchmaking and rooms connect automatically."
          : rooms         ? "Rooms connect automatically. Ranked play needs the match server's settings."
          : ranked        ? "Ranked connects automatically. Rooms need online settings; casual matches are against the computer."
                          : "No online settings: casual matches are against the computer; rooms and Ranked are unavailable.",
          25, 200, 814, 80,
          {.size = 23, .color = Muted, .wrap = true});

    // The audio service reads the volumes from the profile.
    Volume(content, "MUSIC", 351, save.musicVolume, [](float level) { ProfileChoices::SetMusicVolume(level); });
    Volume(content, "SOUND EFFECTS", 435, save.sfxVolume, [](float level) { ProfileChoices::SetSfxVolume(level); });

    // The button is created without an action because its listener needs the button's own node,
    // which exists only after this call.
    Button* motion = ActionButton(content, save.screenShake ? "IMPACT MOTION ON" : "IMPACT MOTION OFF", 25, 536, 399,
                                  61, nullptr, Line, 21);
    Node* motionFace = &motion->GetNode();
    // The label is rewritten in place from the value the toggle returns. No redraw is involved, so
    // a name still being typed stays in its field.
    motion->AddListener([motionFace] {
        const bool on = ProfileChoices::ToggleScreenShake();
        if (Node* text = motionFace->Find("Text"))
            if (Text* t = text->GetComponent<Text>())
                t->SetText(on ? "IMPACT MOTION ON" : "IMPACT MOTION OFF");
    });

    const bool hebrew = Locale::Hebrew();
    ActionButton(content, "HEBREW", 436, 536, 194, 61, [this] { ChangeLanguage(true); }, hebrew ? Aqua : Line, 21);
    ActionButton(content, "ENGLISH", 645, 536, 194, 61, [this] { ChangeLanguage(false); }, hebrew ? Line : Aqua, 21);

    ActionButton(content, "SAVE CAPTAIN SETTINGS", 25, 659, 814, 61,
                 [this] {
                     // The typed text must be read before Draw, which fills the field from the
                     // profile again. A missing field passes an empty name to Rename.
                     const InputField* field = NameField();
                     CaptainName::Rename(field ? field->Value() : std::string());
                     Draw();
                 },
                 Aqua, 24);
}

// The InputField lives on the box's node and shows its text through the child label. The returned
// pointer is not owned by the caller and is valid only as long as that node.
InputField* ProfileScreen::Field(Node* parent, const std::string& value, float y, int limit) {
    Image* box = PutImage(parent, "Text field", 25, y, 814, 64, SpriteFactory::RoundRect(), Ink, true);
    box->raycastTarget = true;
    Text* text = Label(&box->GetNode(), "", 14, 0, 786, 64, {.size = 25, .color = Snow, .localize = false});
    auto& field = box->GetNode().AddComponent<InputField>();
    field.textComponent = text;
    field.characterLimit = limit;
    field.SetValue(value);
    return &field;
}

void ProfileScreen::Volume(Node* parent, const std::string& name, float y, float value,
                           std::function<void(float)> changed) {
    Label(parent, name, 25, y, 336, 49, {.size = 22, .color = Snow, .bold = true});
    Text* percent =
        Label(parent, Percent(value), 743, y, 96, 49, {.size = 23, .color = Gold, .anchor = TextAnchor::MiddleRight});
    Image* track = PutImage(parent, name + " volume", 362, y + 5, 363, 40, SpriteFactory::RoundRect(), Ink, true);
    track->raycastTarget = true;
    // The area is inset 13 at each side (363 - 2 × 13 = 337) and 6 above and below (40 - 2 × 6 =
    // 28), so the 28-wide handle, centred on either end, stops about at the track's edge.
    Node* area = Box(&track->GetNode(), "Handle area", 13, 6, 337, 28);
    Image* handle = PutImage(area, "Volume handle", 0, 0, 28, 28, SpriteFactory::Circle(), Aqua);
    // The slider moves the handle's centre along the area and keeps it the area's height.
    handle->GetNode().pivot = {0.5f, 0.5f};
    handle->GetNode().sizeDelta = {28, 0};
    auto& slider = track->GetNode().AddComponent<Slider>();
    slider.handleRect = &handle->GetNode();
    slider.minValue = 0;
    slider.maxValue = 1;
    // The value is set after the range and before the listener, so showing the stored volume does
    // not write it back through changed.
    slider.SetValue(value);
    // The listener belongs to the slider, not to the label, so it checks on every change that the
    // label still exists.
    const std::weak_ptr<Node> percentAlive = percent->GetNode().weak_from_this();
    slider.onValueChanged = [percentAlive, changed = std::move(changed)](float level) {
        if (auto p = percentAlive.lock(); p && !p->Destroyed())
            if (Text* t = p->GetComponent<Text>()) t->SetText(Percent(level));
        if (changed) changed(level);
    };
}

// Draw builds the tab anew in the chosen language, which would replace an unsaved name with the
// stored one. The typed text is therefore copied first and put back afterwards; it is still not
// saved.
void ProfileScreen::ChangeLanguage(bool hebrew) {
    const InputField* field = NameField();
    const std::string typed = field ? field->Value() : SaveService::Data().playerName;
    Locale::SetLanguage(hebrew);
    Draw();
    // The field is looked up again because the pointer taken before Draw may refer to a removed
    // one.
    if (InputField* fresh = NameField()) fresh->SetValue(typed);
}

}  // namespace keelwright
