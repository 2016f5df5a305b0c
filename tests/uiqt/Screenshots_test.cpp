// Pictures of the windows, written as PNG files into <build>/screenshots/ for
// people to look at: the main dialog in English and German, the About box,
// both progress forms, and a frame strip of each animation.
#include <gtest/gtest.h>

#include <QPainter>
#include <QPixmap>

#include "uiqt/QtTestSupport.h"
#include "ui/qt/MainDialog.h"
#include "ui/qt/ProgressAnimation.h"
#include "ui/qt/ProgressDialog.h"

namespace zorvan::ui::qt {
namespace {

// Shows the window, grabs it and writes the picture as `name`.png. A failed ASSERT returns from
// this function only, so the calling test is marked failed but still goes on to its next picture.
void Save(QWidget& window, const std::string& name) {
  window.show();
  // Handles the events that show() has queued, so that the grab finds the window laid out.
  QCoreApplication::processEvents();
  const QPixmap picture = window.grab();
  ASSERT_FALSE(picture.isNull()) << name;
  const std::string path = uiqt_test::ScreenshotFolder() + "/" + name + ".png";
  ASSERT_TRUE(picture.save(QString::fromStdString(path), "PNG")) << path;
  // Something was drawn: not one flat colour.
  const QImage image = picture.toImage();
  bool varied = false;
  // Samples every third pixel of every third row against the top left one, and both loops stop at
  // the first difference.
  for (int y = 0; y < image.height() && !varied; y += 3) {
    for (int x = 0; x < image.width() && !varied; x += 3) varied = image.pixel(x, y) != image.pixel(0, 0);
  }
  EXPECT_TRUE(varied) << name;
}

TEST(ScreenshotTest, MainDialogInBothLanguages) {
  // Qt needs the application object before any widget is made. Each test asks for it, so each can
  // also run alone.
  uiqt_test::Application();
  for (auto [language, name] : {std::pair{Language::English, "main-dialog-en"}, std::pair{Language::German, "main-dialog-de"}}) {
    const MessageTable messages(language);
    RunParameters parameters;
    parameters.uploadFile = "/srv/catalogs/sample-catalog.xml";
    MainDialog dialog(parameters, messages, {}, {});
    Save(dialog, name);
  }
}

TEST(ScreenshotTest, AboutBox) {
  uiqt_test::Application();
  for (auto [language, name] : {std::pair{Language::English, "about-en"}, std::pair{Language::German, "about-de"}}) {
    const MessageTable messages(language);
    AboutDialog about(messages, nullptr);
    Save(about, name);
  }
}

TEST(ScreenshotTest, BothProgressForms) {
  uiqt_test::Application();
  const MessageTable messages(Language::English);
  {
    // The block destroys this window before the next form is made.
    QtProgressWindow upload(ProgressMode::Upload, messages);
    // 3u << 20 is 3145728 and 8u << 20 is 8388608, a ratio of 37.5 percent.
    upload.Update(3u << 20, 8u << 20, 1234);
    Save(*upload.Window(), "progress-upload");
  }
  {
    QtProgressWindow validation(ProgressMode::Validation, messages);
    Save(*validation.Window(), "progress-validation");
  }
  const MessageTable german(Language::German);
  QtProgressWindow upload(ProgressMode::Upload, german);
  upload.Update(6u << 20, 8u << 20, 4321);
  Save(*upload.Window(), "progress-upload-de");
}

TEST(ScreenshotTest, AnimationFrameStrips) {
  uiqt_test::Application();
  const QSize frame(88, 56);
  for (auto [clip, name] : {std::pair{Clip::Upload, "clip-135-upload"}, std::pair{Clip::Validation, "clip-137-validation"}}) {
    constexpr int kColumns = 8;
    // Whole rows only: 24 frames would give 3 rows, but 20 would give 2 and leave frames 16 to 19
    // outside the strip. The frame count must therefore be a multiple of kColumns.
    constexpr int kRows = ProgressAnimation::kFrameCount / kColumns;
    QImage strip(frame.width() * kColumns, frame.height() * kRows, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    strip.fill(Qt::white);
    QPainter painter(&strip);
    for (int i = 0; i < ProgressAnimation::kFrameCount; ++i) {
      // translate() adds to the current transform, so each frame starts again from the saved one.
      painter.save();
      // Frame 10 goes to column 2, row 1, which is x = 176, y = 56.
      painter.translate((i % kColumns) * frame.width(), (i / kColumns) * frame.height());
      ProgressAnimation::DrawFrame(painter, clip, i, frame);
      painter.restore();
    }
    // Painting has to end before the image is saved.
    painter.end();
    const std::string path = uiqt_test::ScreenshotFolder() + "/" + name + ".png";
    EXPECT_TRUE(strip.save(QString::fromStdString(path), "PNG")) << path;
  }
}

}  // namespace
}  // namespace zorvan::ui::qt
