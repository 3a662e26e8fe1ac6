#include "display/picture_box.h"
#include "display/projection.h"
#include "form_fixture.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>

using namespace kestrovin;
using namespace kestrovin::test;

namespace {

constexpr int kToolTipWaitMs = 10000;

class UnitTooltipTest : public FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }

    void TearDown() override { QToolTip::hideText(); }

    // Where a unit entry's marker centre is, in the map box's widget coordinates.
    QPoint markerAt(const QByteArray &entry) const
    {
        const auto at = map::unitPosition(form->Map, entry.toStdString());
        const PictureBox *box = form->controls().Picture3;
        return box->contentsRect().topLeft() +
               QPointF(at->x * map::kPixelsPerUnitX, at->y * map::kPixelsPerUnitY).toPoint();
    }

    // Moves the pointer there and waits for the tooltip to say `expected`.
    std::string hover(QPoint at, const QString &expected)
    {
        QTest::mouseMove(form->controls().Picture3, at);
        const bool shown = QTest::qWaitFor(
            [&] { return QToolTip::isVisible() && QToolTip::text() == expected; }, kToolTipWaitMs);
        Q_UNUSED(shown); // the caller compares the text
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    }
};

const QByteArray kZwolle = unitEntry("5230.0000", "00606.0000");
const QByteArray kZwolleEast = unitEntry("5230.0000", "00607.0000"); // overlaps kZwolle
const QByteArray kGroningen = unitEntry("5313.0000", "00634.0000");

} // namespace

TEST_F(UnitTooltipTest, HoveringARingNamesTheUnitsUnderThePointer)
{
    connect();
    clockMs = 1'000;
    deliver({unitList({kZwolle, kGroningen, kZwolleEast}), stateFrame(0x00, 014600000)});
    clockMs = 43'000;
    const QImage window = form->grab().toImage();

    const QString groningen = QString::fromUtf8("Unit 2: GPS unfix\n"
                                                "53°13.00′ N 6°34.00′ E\n"
                                                "changed 42 s ago");
    EXPECT_EQ(hover(markerAt(kGroningen) + QPoint(0, 16), groningen), groningen.toStdString());

    // Overlapping rings: every unit under the pointer, each with its own state.
    const QString both = QString::fromUtf8("Unit 1: RX active\n"
                                           "52°30.00′ N 6°06.00′ E\n"
                                           "changed 42 s ago\n\n"
                                           "Unit 3: GPS unfix, In use\n"
                                           "52°30.00′ N 6°07.00′ E\n"
                                           "changed 42 s ago");
    EXPECT_EQ(hover(markerAt(kZwolle), both), both.toStdString());

    // The window itself stays exactly as it was.
    EXPECT_EQ(form->grab().toImage(), window);
}

TEST_F(UnitTooltipTest, NoTooltipWhileTheMarkersAreCleared)
{
    PictureBox *box = form->controls().Picture3;
    // The tooltip for a point, asked directly as the application does when the pointer rests.
    const auto askAt = [box](QPoint at) {
        QToolTip::hideText(); // a tooltip goes after a short delay
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, kToolTipWaitMs));
        QHelpEvent help(QEvent::ToolTip, at, box->mapToGlobal(at));
        QCoreApplication::sendEvent(box, &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    connect();
    deliver({unitList({kGroningen})});
    EXPECT_EQ(askAt(markerAt(kGroningen)).rfind("Unit 1: Idle\n", 0), 0u);
    EXPECT_EQ(askAt(QPoint(20, 20)), ""); // no marker there

    form->Command1_Click(); // Disconnect clears the map; the entries stay
    EXPECT_EQ(askAt(markerAt(kGroningen)), "");
    form->Command1_Click();
    deliver({stateFrame(0x00, 0)}); // the next redraw brings the markers back
    EXPECT_EQ(askAt(markerAt(kGroningen)).rfind("Unit 1: Idle\n", 0), 0u);
}

namespace {

class NamedUnitTooltipTest : public UnitTooltipTest
{
protected:
    void SetUp() override
    {
        names.set(2, "Ambulance 12");
        unitNames = &names;
        UnitTooltipTest::SetUp();
    }

    UnitNames names;
};

} // namespace

TEST_F(NamedUnitTooltipTest, NamedUnitsAreShownByNumberAndName)
{
    connect();
    deliver({unitList({kZwolle, kGroningen})});
    const QString groningen = QString::fromUtf8("Unit 2 (Ambulance 12): Idle\n"
                                                "53°13.00′ N 6°34.00′ E\n"
                                                "changed 0 s ago");
    EXPECT_EQ(hover(markerAt(kGroningen), groningen), groningen.toStdString());
    const QString zwolle = QString::fromUtf8("Unit 1: Idle\n"
                                             "52°30.00′ N 6°06.00′ E\n"
                                             "changed 0 s ago");
    EXPECT_EQ(hover(markerAt(kZwolle), zwolle), zwolle.toStdString());
}
