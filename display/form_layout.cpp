#include "display/form_layout.h"

#include "display/picture_box.h"
#include "display/projection.h"
#include "display/shape_box.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <cmath>

namespace kestrovin {
namespace {

constexpr double kTwipsPerPixel = 15.0;
constexpr double kFontPoints = 8.25;

QRect twipsRect(int left, int top, int width, int height)
{
    const auto px = [](int twips) { return static_cast<int>(std::lround(twips / kTwipsPerPixel)); };
    return {px(left), px(top), px(width), px(height)};
}

QLabel *makeLabel(QWidget *form, const QString &caption, QRect geometry)
{
    auto *label = new QLabel(caption, form);
    label->setGeometry(geometry);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// The window's captions, in the user's language; they belong to the main form.
struct Text
{
    Q_DECLARE_TR_FUNCTIONS(kestrovin::MainForm)
};

// The widest piece of `text` that the label cannot break: the whole text, or with word wrap
// its widest word.
int unbreakableWidth(const QLabel &label)
{
    const QFontMetrics metrics(label.font());
    // The width the label lays the text out in, as it draws it.
    const auto width = [&metrics](const QString &text) {
        constexpr int kUnbounded = 1 << 16;
        return metrics.boundingRect(QRect(0, 0, kUnbounded, kUnbounded), Qt::AlignLeft, text)
            .width();
    };
    if (!label.wordWrap())
        return width(label.text());
    int widest = 0;
    for (const QString &word : label.text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, width(word));
    return widest;
}

// A caption in another language may need more room than the English one, which always fits:
// the label then grows into the free room beside it, to the right first, never past
// `leftmost` or `rightmost` (pixels).
void fitCaption(QLabel *label, int leftmost, int rightmost)
{
    QRect geometry = label->geometry();
    const int missing = unbreakableWidth(*label) - label->contentsRect().width();
    if (missing <= 0)
        return;
    const int right = std::min(rightmost, geometry.right() + missing);
    geometry.setRight(right);
    geometry.setLeft(
        std::max(leftmost, geometry.left() - (missing - (right - label->geometry().right()))));
    label->setGeometry(geometry);
}

ShapeBox *makeShape(QWidget *form, std::uint32_t color, QRect geometry)
{
    auto *shape = new ShapeBox(color, form);
    shape->setGeometry(geometry);
    return shape;
}

} // namespace

QString windowFontFamily()
{
    return QStringLiteral("Liberation Sans");
}

FormControls createFormControls(QWidget *form, const QString &serverHost)
{
    QFont windowFont(windowFontFamily());
    windowFont.setStyleHint(QFont::SansSerif);
    windowFont.setPointSizeF(kFontPoints);
    form->setFont(windowFont);

    FormControls c;
    c.Picture3 = new PictureBox(form);
    c.Picture3->setGeometry(twipsRect(0, 0, 9285, 9660));
    c.Picture3->setPicture(QStringLiteral(":/map.png"), QStringLiteral(":/map@2x.png"));
    c.Picture3->setScale(map::kPixelsPerUnitX, map::kPixelsPerUnitY);

    c.Picture2 = new PictureBox(form);
    c.Picture2->setGeometry(twipsRect(7320, 9720, 480, 430));
    c.Picture2->setPicture(QStringLiteral(":/loudspeaker.png"),
                           QStringLiteral(":/loudspeaker@2x.png"));
    c.Picture2->setScale(1.0 / kTwipsPerPixel, 1.0 / kTwipsPerPixel);

    c.Command1 = new QPushButton(Text::tr("Connect"), form);
    c.Command1->setGeometry(twipsRect(2280, 9765, 975, 375));

    c.Text1 = new QLineEdit(serverHost, form);
    c.Text1->setGeometry(twipsRect(700, 9810, 1455, 285));
    QFont boxFont = windowFont;
    boxFont.setBold(true);
    c.Text1->setFont(boxFont);
    QWidget::setTabOrder(c.Command1, c.Text1);

    c.Label5[4] = makeLabel(form, Text::tr("Rev: 2.0"), twipsRect(8160, 9840, 855, 255));
    c.Label5[3] = makeLabel(form, QStringLiteral("ms"), twipsRect(4320, 9840, 255, 255));
    c.Shape1[3] = makeShape(form, bgr(0, 192, 39), twipsRect(6000, 9720, 255, 135));
    c.Label23[3] = makeLabel(form, Text::tr("RX active"), twipsRect(6360, 9720, 735, 255));
    c.Shape1[0] = makeShape(form, bgr(0, 255, 127), twipsRect(4800, 9720, 255, 135));
    c.Shape1[1] = makeShape(form, bgr(255, 0, 0), twipsRect(4800, 9960, 255, 135));
    c.Label23[0] = makeLabel(form, Text::tr("In use"), twipsRect(5160, 9720, 615, 255));
    c.Label23[1] = makeLabel(form, Text::tr("Offline"), twipsRect(5160, 9960, 495, 255));
    c.Shape1[2] = makeShape(form, bgr(64, 64, 255), twipsRect(6000, 9960, 255, 135));
    c.Label23[2] = makeLabel(form, Text::tr("GPS unfix"), twipsRect(6360, 9960, 855, 255));
    c.Label5[2] = makeLabel(form, QStringLiteral("---"), twipsRect(3840, 9840, 375, 255));
    c.Label5[1] = makeLabel(form, Text::tr("Audio delay:"), twipsRect(3360, 9720, 495, 495));
    c.Label5[1]->setWordWrap(true);
    c.Label5[0] = makeLabel(form, Text::tr("Server:"), twipsRect(120, 9840, 615, 255));

    // Free room: the legend's columns end 2 pixels before the next swatch or the sound
    // indicator, and the audio delay's caption may start 2 pixels after the button.
    constexpr int kGap = 2;
    const int rightColumn = c.Shape1[3]->geometry().left() - kGap;
    const int indicator = c.Picture2->geometry().left() - kGap;
    fitCaption(c.Label23[0], c.Label23[0]->x(), rightColumn);
    fitCaption(c.Label23[1], c.Label23[1]->x(), rightColumn);
    fitCaption(c.Label23[2], c.Label23[2]->x(), indicator);
    fitCaption(c.Label23[3], c.Label23[3]->x(), indicator);
    fitCaption(c.Label5[1], c.Command1->geometry().right() + 1 + kGap,
               c.Label5[1]->geometry().right());
    fitCaption(c.Label5[4], c.Label5[4]->x(), kClientWidth - 1);

    // For screen readers: what each control is and does. Labels and the button say their
    // text; the server box's description follows its tooltip.
    c.Picture3->setAccessibleName(Text::tr("Map"));
    c.Picture3->setAccessibleDescription(
        Text::tr("Road map with a ring for every unit in the colour of its state. The arrow "
                 "keys step from unit to unit."));
    c.Picture2->setAccessibleName(Text::tr("Sound indicator"));
    c.Picture2->setAccessibleDescription(
        Text::tr("Crossed out while no live audio plays. With --listen, pressing it mutes and "
                 "unmutes live audio."));
    c.Command1->setAccessibleDescription(
        Text::tr("Starts or stops polling the unit server for the units and their audio."));
    c.Text1->setAccessibleName(Text::tr("Server"));
    c.Label5[2]->setAccessibleDescription(Text::tr("Audio delay in milliseconds"));
    for (int i = 0; i < int(c.Shape1.size()); ++i) {
        c.Shape1[i]->setAccessibleName(Text::tr("Legend colour: %1").arg(c.Label23[i]->text()));
        c.Shape1[i]->setAccessibleDescription(
            Text::tr("The colour of the units' rings in this state"));
    }
    return c;
}

void drawSoundIndicatorCross(PictureBox &indicator)
{
    constexpr std::uint32_t kRed = bgr(255, 0, 0);
    indicator.Line(QPointF(0, 0), QPointF(420, 375), kRed);
    indicator.Line(QPointF(420, 0), QPointF(0, 375), kRed);
}

} // namespace kestrovin
