#pragma once

#include <QString>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kestrovin {

class PictureBox;
class ShapeBox;

// The main window's controls by their names, placed as the window lays them out:
// the map box on top and the status strip below it (server box, button, audio delay read-out,
// state legend, sound indicator, revision label). Positions come from twips at 15 per pixel.
struct FormControls
{
    PictureBox *Picture3 = nullptr; // the map
    PictureBox *Picture2 = nullptr; // the sound indicator
    QPushButton *Command1 = nullptr;
    QLineEdit *Text1 = nullptr;
    std::array<QLabel *, 5> Label5{};
    std::array<QLabel *, 4> Label23{};
    std::array<ShapeBox *, 4> Shape1{};
};

inline constexpr int kClientWidth = 621;  // 9315 twips
inline constexpr int kClientHeight = 677; // 10155 twips

// The nearest sans font Debian ships for the window's 8.25 point text.
QString windowFontFamily();

// Creates the controls on the window in its creation order and returns them.
FormControls createFormControls(QWidget *form, const QString &serverHost);

// The red cross over the loudspeaker that the window draws at start-up (twips scale).
void drawSoundIndicatorCross(PictureBox &indicator);

} // namespace kestrovin
