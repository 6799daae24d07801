/*
 * Tests the screenshot dialog with a scripted reader in place of the device and ScriptedMessages
 * in place of message boxes. Each read or colour change is checked where the picture lands: the
 * label on screen, the BMP file once a file name is set, and the clipboard. Further tests cover
 * the order of the file write, the clipboard copy and the error message on failure, and the
 * refusal to overwrite a project through a link. Others cover the modal action returning the
 * colours chosen, Enter handling, and accessible names for the colour boxes.
 */
#include "platform/Error.h"
#include "platform/ExeFolder.h"
#include "screenshot/ColorComboBox.h"
#include "screenshot/DeviceScreenShotUnit.h"
#include "screenshot/ScreenShotAction.h"
#include "ui/ScriptedMessages.h"

#include "common/TestFiles.h"
#include "common/ZorToolRun.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace screenshot;

namespace {

class ScreenShotForm : public ::testing::Test {
protected:
    // Only one QApplication is made for the whole suite, and only when none exists. argc and argv
    // are static because QApplication needs them to stay valid for its lifetime.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "screenshot_tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }
    // Each test starts with an empty clipboard. The unwritable-file test depends on this when it
    // expects a null image.
    void SetUp() override { QApplication::clipboard()->clear(); }

    // A reader that answers with `screen`, or fails with `status` when it is not 0.
    ScreenReader reader() {
        // The lambda captures this, so changing `screen` or `status` between clicks changes what
        // the next read returns.
        return [this](uint8_t* reply) {
            if (status != 0)
                return status;
            std::copy(screen.begin(), screen.end(), reply);
            return device::Status(0);
        };
    }
    // Both images are converted to RGB32, so that a difference in format alone does not make equal
    // pictures compare unequal.
    static QImage clipboardImage() {
        return QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    }
    static QImage fileImage(const QString& path) {
        return QImage(path, "BMP").convertToFormat(QImage::Format_RGB32);
    }
    // The expected image is built with the same decode and paint steps the form uses. The tests
    // therefore check which picture and colours the form passes, not the pixel layout itself.
    static QImage expected(const std::array<uint8_t, kScreenBytes>& picture, uint32_t ink,
                           uint32_t background) {
        PixelMatrix matrix;
        matrix.decode(picture.data());
        return paintPicture(matrix, ink, background);
    }
    // activated is emitted by hand because setCurrentIndex emits only currentIndexChanged, not the
    // signal for a user's pick.
    static void choose(TDeviceScreenShotForm& form, const char* chooser, int index) {
        auto* combo = form.findChild<ColorComboBox*>(chooser);
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    std::array<uint8_t, kScreenBytes> screen{};
    device::Status status = 0;
    ui::ScriptedMessages scripted;
    // A reference into the scripted recorder, so each test reads the shown messages directly.
    std::vector<ui::ShownMessage>& messages = scripted.shown;
    QTemporaryDir dir;
};

} // namespace

// With no file name set, a colour change redraws into the clipboard only: the folder stays empty.
// Both boxes select the swatches matching the stored colours.
TEST_F(ScreenShotForm, StoredColoursReachOnlyTheClipboardBeforeAFileNameIsSet) {
    TDeviceScreenShotForm form(nullptr, reader());
    form.setInkColor(0x0000FF);        // red
    form.setBackgroundColor(0xFFFF00); // aqua
    const std::array<uint8_t, kScreenBytes> empty{};
    EXPECT_EQ(clipboardImage(), expected(empty, 0x0000FF, 0xFFFF00));
    EXPECT_EQ(form.findChild<ColorComboBox*>("InkColorComboBox")->currentIndex(), 9);
    EXPECT_EQ(form.findChild<ColorComboBox*>("BackgroundColorComboBox")->currentIndex(), 14);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(ScreenShotForm, ReadPictureIsShownWrittenAndCopied) {
    TDeviceScreenShotForm form(nullptr, reader());
    const QString path = dir.filePath("sceenshot.bmp");
    form.setFileName(path);
    // Marking both ends of the screen makes the expected picture differ from a blank one.
    screen[0] = 0x01;
    screen[1023] = 0x80;
    form.findChild<QPushButton*>("GetPictureButton")->click();

    // The default colours are black ink on white.
    const QImage want = expected(screen, 0x000000, 0xFFFFFF);
    EXPECT_EQ(fileImage(path), want);
    EXPECT_EQ(clipboardImage(), want);
    EXPECT_EQ(form.findChild<QLabel*>("DeviceScreenShotImage")->pixmap().toImage(), want);
    EXPECT_TRUE(messages.empty());

    // A new colour redraws the same picture into the file and the clipboard.
    choose(form, "InkColorComboBox", 12); // blue
    // Colours are stored as 0x00BBGGRR, so blue reads back as 0xFF0000.
    EXPECT_EQ(form.InkColor(), 0xFF0000u);
    const QImage blue = expected(screen, 0xFF0000, 0xFFFFFF);
    EXPECT_EQ(fileImage(path), blue);
    EXPECT_EQ(clipboardImage(), blue);
}

TEST_F(ScreenShotForm, FailedReadWritesTheEmptyFrameAndSaysSoWithEmptyCaption) {
    TDeviceScreenShotForm form(nullptr, reader());
    const QString path = dir.filePath("sceenshot.bmp");
    form.setFileName(path);
    screen.fill(0xFF);
    form.GetPictureButtonClick(); // a full picture first, so the failure visibly empties it

    // Any nonzero status makes the reader fail without touching the reply.
    status = 0x40000004;
    form.GetPictureButtonClick();
    // After the failed read, the file and the clipboard hold the picture decoded from an all-zero
    // screen, not the earlier full one.
    const QImage empty = expected({}, 0x000000, 0xFFFFFF);
    EXPECT_EQ(fileImage(path), empty);
    EXPECT_EQ(clipboardImage(), empty);
    ASSERT_EQ(messages.size(), 1u);
    // The error box has text but no caption.
    EXPECT_EQ(messages[0].caption, QString());
    EXPECT_EQ(messages[0].text, QStringLiteral("Ошибка связи с прибором!"));
}

TEST_F(ScreenShotForm, UnwritableFileRaisesBeforeClipboardAndMessage) {
    TDeviceScreenShotForm form(nullptr, reader());
    // The folder does not exist, so writing the BMP fails.
    form.setFileName(dir.filePath("no-such-folder/sceenshot.bmp"));
    screen[0] = 0x01;
    status = 0x40000007;
    // The write error escapes the click handler before the clipboard copy and the error message.
    // Both are checked as not having happened.
    EXPECT_THROW(form.GetPictureButtonClick(), zor::Error);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(QApplication::clipboard()->image().isNull());
    // The picture on screen is already the redrawn empty frame.
    EXPECT_EQ(form.findChild<QLabel*>("DeviceScreenShotImage")->pixmap().toImage(),
              expected({}, 0x000000, 0xFFFFFF));
}

// The picture file beside the program may be a link, but not one onto a project.
TEST_F(ScreenShotForm, APictureFileLinkedToAProjectIsRefused) {
    const QString project = dir.filePath("p.fdb"), shot = dir.filePath("sceenshot.bmp");
    // zor-tool creates a real project, so the link points at a genuine project file.
    ASSERT_EQ(runZorTool({"create", project}).exitCode, 0);
    ASSERT_TRUE(QFile::link(project, shot));
    const QByteArray before = readFile(project);
    TDeviceScreenShotForm form(nullptr, reader());
    form.setFileName(shot);
    try {
        form.GetPictureButtonClick();
        ADD_FAILURE() << "the project became a picture";
    } catch (const zor::Error& e) {
        EXPECT_EQ(e.text(), "Не удалось записать файл \"" + shot +
                                "\": Это файл проекта, его нельзя перезаписать.");
    }
    // Comparing the project's bytes shows the refused write left it untouched.
    EXPECT_EQ(readFile(project), before);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ScreenShotForm, ActionHandsBackColoursChosenBeforeEsc) {
    // "sceenshot" is the original program's spelling, kept on purpose.
    const QString beside = platform::executableFolder() + "sceenshot.bmp";
    QFile::remove(beside);
    uint32_t ink = 0x808080;        // grey
    uint32_t background = 0x123456; // not one of the swatches: kept as it is
    // The dialog runs modally inside ScreenShotActionExecute. A zero-delay timer fires once that
    // dialog's event loop is running, so the lambda drives the open dialog.
    QTimer::singleShot(0, [this] {
        auto* form = qobject_cast<TDeviceScreenShotForm*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Картинка с экрана прибора"));
        // A background colour that matches no swatch leaves that box with no selection.
        EXPECT_EQ(form->findChild<ColorComboBox*>("BackgroundColorComboBox")->currentIndex(), -1);
        choose(*form, "InkColorComboBox", 4); // navy
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(form, &esc);
    });
    ScreenShotActionExecute(nullptr, ink, background);
    // Navy is 0x800000 in 0x00BBGGRR. The colour chosen is handed back even though Esc closed the
    // dialog.
    EXPECT_EQ(ink, 0x800000u);
    EXPECT_EQ(background, 0x123456u);
    // The colour change came after the file name was set: the file beside the program exists.
    EXPECT_EQ(fileImage(beside), expected({}, 0x800000, 0x123456));
    QFile::remove(beside);
}

// Enter presses the button that has the focus, as in any dialog: on "Прочитать картинку" it
// reads; anywhere else it presses Close.
TEST_F(ScreenShotForm, EnterPressesTheFocusedButtonElseClose) {
    int reads = 0;
    // A counting reader that always succeeds shows whether Enter triggered a read.
    TDeviceScreenShotForm form(nullptr, [&reads](uint8_t*) {
        ++reads;
        return device::Status(0);
    });
    form.show();
    const auto enter = [](QWidget* target) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(target, &key);
    };
    // Enter on the read button reads once, and the dialog stays open with no result set.
    enter(form.findChild<QPushButton*>("GetPictureButton"));
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.result(), 0);

    // Enter on the colour box presses Close instead: there is no second read, and the dialog is
    // hidden with Accepted.
    enter(form.findChild<ColorComboBox*>("InkColorComboBox"));
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), int(QDialog::Accepted));
}

// A screen reader names each colour box by its label and hears the colour chosen, and each
// swatch of the list by its colour; the boxes still show the swatch alone.
TEST_F(ScreenShotForm, TheColourBoxesAndTheirSwatchesHaveNames) {
    TDeviceScreenShotForm form(nullptr, reader());
    form.setInkColor(0x000080);        // maroon
    form.setBackgroundColor(0xFFFFFF); // white
    form.show();
    const struct {
        const char* box;
        const char* label;
        const char* value;
    } cases[] = {{"InkColorComboBox", "Перо", "Бордовый"},
                 {"BackgroundColorComboBox", "Фон", "Белый"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.box);
        auto* combo = form.findChild<ColorComboBox*>(c.box);
        // The Label relation lists the widgets that label the box. Exactly one is expected, named
        // as the visible label text.
        QAccessibleInterface* box = QAccessible::queryAccessibleInterface(combo);
        QStringList labels;
        for (const auto& [other, relation] : box->relations(QAccessible::Label))
            labels << other->text(QAccessible::Name);
        EXPECT_EQ(labels, QStringList{QString::fromUtf8(c.label)});
        EXPECT_EQ(box->text(QAccessible::Value), QString::fromUtf8(c.value));
        // The drop-down view is queried as a table, and the first cell of each row is one swatch.
        QAccessibleTableInterface* list =
            QAccessible::queryAccessibleInterface(combo->view())->tableInterface();
        ASSERT_NE(list, nullptr);
        QSet<QString> names;
        for (int r = 0; r < combo->count(); ++r)
            names.insert(list->cellAt(r, 0)->text(QAccessible::Name));
        // A set must hold exactly 16 names, none of them empty. Duplicate names would shrink it
        // below that count.
        EXPECT_EQ(names.size(), 16);
        EXPECT_FALSE(names.contains(QString()));
    }
}
