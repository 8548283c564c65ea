// Text input editing through key events: typing, limits in UTF-16 units, caret moves,
// selection, deletion, paste, submit, autofocus and the disabled state.

#include "grivvet/ui/text_field.h"
#include "ui_test_support.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace grivvet::ui {
namespace {

using testing::UiHarness;

// The callbacks capture this, so a Field has to stay where it was constructed. Members go in
// reverse order: the harness and its widget tree are destroyed first, while the controller and the
// vectors they point at still exist.
struct Field {
  TextEditingController c;
  std::vector<QString> changes, submits;
  std::unique_ptr<UiHarness> h;
  explicit Field(TextField::Args a) {
    a.controller = &c;
    a.onChanged = [this](const QString& t) { changes.push_back(t); };
    a.onSubmitted = [this](const QString& t) { submits.push_back(t); };
    // The field sits 300 wide in the top left corner, so a tap at (10, 5) lands on it.
    h = std::make_unique<UiHarness>(Align::make(
        {.alignment = Alignment::topLeft(),
         .child = SizedBox::make({.width = 300, .child = TextField::make(std::move(a))})}));
  }
  // Sends one key event per UTF-16 unit, so a character outside the BMP would arrive as two
  // halves; such text goes through h->key as one string.
  void type(const QString& s) {
    for (QChar ch : s) h->key(0, QString(ch));
  }
};

TEST(TextField, TypesEditsMovesAndSubmitsWhenFocused) {
  Field f({.autofocus = true});
  f.h->pump();
  f.type("helo");
  f.h->key(Qt::Key_Left);
  f.type("l");
  EXPECT_EQ(f.c.text(), "hello");
  f.h->key(Qt::Key_End);
  f.h->key(Qt::Key_Backspace);
  f.h->key(Qt::Key_Home);
  // "hello" loses its last letter to Backspace and its first to Delete, leaving "ell".
  f.h->key(Qt::Key_Delete);
  EXPECT_EQ(f.c.text(), "ell");
  f.h->key(Qt::Key_Right, {}, Qt::ShiftModifier);
  f.h->key(Qt::Key_Right, {}, Qt::ShiftModifier);
  // Counted from the caret at 0, the selection covers "el", which the typed "Y" then replaces.
  EXPECT_EQ(f.c.selection(), (TextSelection{0, 2}));
  f.type("Y");
  EXPECT_EQ(f.c.text(), "Yl");
  f.h->key(Qt::Key_Return);
  EXPECT_EQ(f.submits, (std::vector<QString>{"Yl"}));
  EXPECT_EQ(f.changes.back(), "Yl");
}

TEST(TextField, MaxLengthCountsUtf16UnitsAndPasteIsTrimmed) {
  Field f({.maxLength = 5, .showCounter = true, .autofocus = true});
  f.h->pump();
  f.type("abc");
  // An emoji is two UTF-16 units: it fits exactly.
  f.h->key(0, QString::fromUtf8("\U0001F389"));
  EXPECT_EQ(f.c.text().size(), 5);
  f.type("d");
  EXPECT_EQ(f.c.text().size(), 5);
  f.h->key(Qt::Key_Backspace);  // removes the whole pair
  EXPECT_EQ(f.c.text(), "abc");
  // "abc" leaves room for two of the five units, so the paste is cut to "12" before its line break
  // is reached.
  QGuiApplication::clipboard()->setText("12345\n6");
  f.h->key(Qt::Key_V, {}, Qt::ControlModifier);
  EXPECT_EQ(f.c.text(), "abc12");
  f.h->key(Qt::Key_A, {}, Qt::ControlModifier);
  f.h->key(Qt::Key_X, {}, Qt::ControlModifier);
  EXPECT_EQ(f.c.text(), "");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "abc12");
}

TEST(TextField, MultiLineEnterBreaksAndTapFocusesButNotWhenDisabled) {
  Field multi({.maxLines = 5});
  multi.type("x");
  EXPECT_EQ(multi.c.text(), "");  // not focused yet
  multi.h->tap({10, 5});
  multi.type("a");
  // With several lines allowed, Return goes into the text and onSubmitted is not called.
  multi.h->key(Qt::Key_Return);
  multi.type("b");
  EXPECT_EQ(multi.c.text(), "a\nb");
  EXPECT_TRUE(multi.submits.empty());

  Field off({.enabled = false});
  off.h->tap({10, 5});
  off.type("a");
  EXPECT_EQ(off.c.text(), "");
}

}  // namespace
}  // namespace grivvet::ui
