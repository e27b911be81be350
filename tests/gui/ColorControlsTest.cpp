/*
 * Tests the four coloured controls by looking at the pixels they paint. The typed tests run the
 * same body for each control type, built by makeControl in a size and font that leave one spot
 * empty and give the text solid strokes. Two kinds of image are used: picture() renders the
 * control afresh, while onScreen() reads what was last painted, which is what shows whether a
 * colour change caused a repaint. The remaining tests cover default colours, input handling and
 * the text box's menu.
 */
#include "gui/ColorButton.h"
#include "gui/ColorGroupBox.h"
#include "gui/ColorLabel.h"
#include "gui/ColorNames.h"
#include "gui/ColorText.h"
#include "tests/support/Eventually.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

// QApplication keeps references to argc and argv, so both are static and live as long as it does.
// The instance is never deleted, which keeps it out of the destruction of static objects at exit.
QApplication& application()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

template <typename Control> std::unique_ptr<Control> makeControl(const QString& caption)
{
    application();
    std::unique_ptr<Control> control;
    // ColorText is made without a caption and gets its text afterwards; the other types take the
    // caption in the constructor.
    if constexpr (std::is_same_v<Control, ColorText>) {
        control = std::make_unique<ColorText>();
        control->setText(caption);
    } else {
        control = std::make_unique<Control>(caption);
    }
    // Thick strokes matter to hasPixelNear: in a small font, smoothing could leave no pixel in the
    // pure text colour.
    QFont large = control->font();
    large.setPointSize(28);
    large.setBold(true);
    control->setFont(large);
    control->resize(420, 90);
    return control;
}

// A point inside the control that no caption, frame or indicator covers.
QPoint emptySpot(const QWidget& control)
{
    // For the 420 by 90 control from makeControl this is the point (408, 55).
    return QPoint(control.width() - 12, control.height() / 2 + 10);
}

// Glyph cores are drawn in the pure text colour; the edges blend it with the background.
bool hasPixelNear(const QImage& image, COLORREF colour)
{
    const QColor wanted = ColorNames::toQColor(colour);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Each channel may be off by up to 15: for pure red, a pixel of (240, 15, 15) counts
            // and one of (239, 0, 0) does not.
            if (std::abs(pixel.red() - wanted.red()) < 16 && std::abs(pixel.green() - wanted.green()) < 16 &&
                std::abs(pixel.blue() - wanted.blue()) < 16)
                return true;
        }
    }
    return false;
}

// The point is in widget coordinates but is used as a pixel position, which agree at a device
// pixel ratio of 1.
COLORREF colourAt(const QImage& image, QPoint point)
{
    return ColorNames::fromQColor(image.pixelColor(point));
}

// grab() makes the control paint itself into a pixmap, so the result has the current colours even
// if no repaint was ever requested.
QImage picture(QWidget& control)
{
    return control.grab().toImage();
}

// What the screen shows now, as opposed to a fresh rendering: it changes only through a repaint.
QImage onScreen(QWidget& control)
{
    return control.screen()->grabWindow(control.winId()).toImage();
}

// Has no members; it exists so that TYPED_TEST can run its bodies once per type, with the control
// type as TypeParam.
template <typename Control> class ColorControlTest : public ::testing::Test {
};

using ColourControls = ::testing::Types<ColorText, ColorButton, ColorGroupBox, ColorLabel>;
TYPED_TEST_SUITE(ColorControlTest, ColourControls);

} // namespace

TYPED_TEST(ColorControlTest, coloursSetBeforeShowingPaintTheFirstPicture)
{
    auto control = makeControl<TypeParam>(QStringLiteral("WWW"));
    control->setTextColor(RGB(255, 0, 0));
    control->setBackgroundColor(RGB(255, 255, 0));
    control->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));

    const QImage image = picture(*control);
    EXPECT_EQ(colourAt(image, emptySpot(*control)), RGB(255, 255, 0));
    EXPECT_TRUE(hasPixelNear(image, RGB(255, 0, 0)));
    EXPECT_EQ(control->textColor(), RGB(255, 0, 0));
    EXPECT_EQ(control->backgroundColor(), RGB(255, 255, 0));
}

TYPED_TEST(ColorControlTest, aColourChangeRepaintsTheShownControl)
{
    auto control = makeControl<TypeParam>(QStringLiteral("WWW"));
    control->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(control.get()));
    // The first picture is on the screen, so that what follows can only come from a repaint.
    const auto screenShows = [&control](COLORREF colour) {
        // The inner lambda copies colour because it runs after screenShows has returned, when the
        // parameter is gone. control refers to the test's own pointer, which outlives both.
        return [&control, colour] { return colourAt(onScreen(*control), emptySpot(*control)) == colour; };
    };
    ASSERT_TRUE(eventually(screenShows(colourAt(picture(*control), emptySpot(*control))), 1000ms));
    // Blue must be absent beforehand, or finding it after the change would prove nothing.
    ASSERT_FALSE(hasPixelNear(onScreen(*control), RGB(0, 0, 255)));

    control->setBackgroundColor(RGB(0, 255, 255));
    control->setTextColor(RGB(0, 0, 255));
    EXPECT_TRUE(eventually(screenShows(RGB(0, 255, 255)), 1000ms))
        << std::hex << colourAt(onScreen(*control), emptySpot(*control));
    // Looked at once without waiting: both colours were set before the wait for the new background
    // began.
    EXPECT_TRUE(hasPixelNear(onScreen(*control), RGB(0, 0, 255)));

    control->setBackgroundColor(RGB(255, 0, 255)); // a second brush replaces the first
    EXPECT_TRUE(eventually(screenShows(RGB(255, 0, 255)), 1000ms))
        << std::hex << colourAt(onScreen(*control), emptySpot(*control));
}

TEST(ColorControls, startWithBlackTextOnWhiteBoxesOrTheButtonFace)
{
    // Calling application() here also creates the QApplication, which has to exist before the
    // widgets below are constructed.
    const COLORREF buttonFace = ColorNames::fromQColor(application().palette().color(QPalette::Button));
    ColorText text;
    ColorButton button;
    ColorGroupBox frame;
    ColorLabel label;
    struct Case {
        const char* control;
        COLORREF textColour;
        COLORREF backgroundColour;
        COLORREF expectedBackground;
    };
    const Case cases[] = {
        {"ColorText", text.textColor(), text.backgroundColor(), RGB(255, 255, 255)},
        {"ColorButton", button.textColor(), button.backgroundColor(), buttonFace},
        {"ColorGroupBox", frame.textColor(), frame.backgroundColor(), buttonFace},
        {"ColorLabel", label.textColor(), label.backgroundColor(), buttonFace},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.textColour, RGB(0, 0, 0)) << c.control;
        EXPECT_EQ(c.backgroundColour, c.expectedBackground) << c.control;
    }
}

TEST(ColorControls, checkBoxIgnoresClicksAndKeysButFollowsTheValue)
{
    auto button = makeControl<ColorButton>(QStringLiteral("Cipher"));
    button->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));

    // x = 10 lies at the indicator's end, where an ordinary check box would toggle. The click is
    // repeated below with the box checked, so that neither direction can be changed by the user.
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(10, button->height() / 2));
    QTest::keyClick(button.get(), Qt::Key_Space);
    EXPECT_FALSE(button->isChecked());

    button->setChecked(true);
    QTest::mouseClick(button.get(), Qt::LeftButton, {}, QPoint(10, button->height() / 2));
    EXPECT_TRUE(button->isChecked());
    button->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(button->checkState(), Qt::PartiallyChecked);
}

namespace {

// Stands in for the page and counts the context menu events that reach it. Accepting the event
// stops it from travelling further up.
class MenuHost : public QWidget {
  public:
    int requests = 0;

  protected:
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        ++requests;
        event->accept();
    }
};

} // namespace

TEST(ColorControls, textBoxLeavesItsMenuToThePageAndRunsTheHistoryToggle)
{
    application();
    MenuHost page;
    // The parent owns the box and deletes it when page goes out of scope.
    auto* box = new ColorText(&page);
    int toggles = 0;
    box->setHistoryToggle([&toggles] { ++toggles; });

    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(2, 2), box->mapToGlobal(QPoint(2, 2)));
    // Qt passes a context menu event on to the parent only if the widget leaves it unaccepted, so
    // one request at the page shows that the box opened no menu of its own.
    QApplication::sendEvent(box, &rightClick);
    EXPECT_EQ(page.requests, 1);

    EXPECT_TRUE(box->handleCommand(ColorText::ADD_TO_HISTORY_COMMAND));
    EXPECT_TRUE(box->handleCommand(ColorText::ADD_TO_HISTORY_COMMAND));
    // An unknown command is answered with false and must not run the callback, so the count stays
    // at 2.
    EXPECT_FALSE(box->handleCommand(ColorText::ADD_TO_HISTORY_COMMAND + 1));
    EXPECT_EQ(toggles, 2);
    EXPECT_TRUE(box->isReadOnly());
    EXPECT_TRUE(box->hasFrame());
}
