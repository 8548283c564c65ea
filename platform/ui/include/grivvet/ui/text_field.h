#pragma once
// Text input: a controller holding text and selection, and single- or multi-line fields with
// hint, max length counted in UTF-16 units, counter, autofocus, disabled state, change and submit
// callbacks, caret, selection, arrows, backspace/delete, select-all, copy, cut and paste.

#include "grivvet/ui/basic.h"
#include "grivvet/ui/listenable.h"

namespace grivvet::ui {

struct TextSelection {
  int base = 0, extent = 0;
  int start() const { return std::min(base, extent); }
  int end() const { return std::max(base, extent); }
  bool collapsed() const { return base == extent; }
  bool operator==(const TextSelection&) const = default;
};

class TextEditingController : public ChangeNotifier {
 public:
  explicit TextEditingController(QString text = {})
      : text_(std::move(text)), selection_{int(text_.size()), int(text_.size())} {}
  const QString& text() const { return text_; }
  const TextSelection& selection() const { return selection_; }
  // Sets the text and puts the caret at its end.
  void setText(QString text);
  void setSelection(TextSelection s);
  void setValue(QString text, TextSelection s);
  void clear() { setText({}); }

 private:
  QString text_;
  TextSelection selection_;
};

class TextField final : public StatefulWidget {
 public:
  struct Args {
    TextEditingController* controller = nullptr;
    QString hint;
    TextStyle style;
    TextStyle hintStyle;
    int maxLength = 0;         // UTF-16 units (QString::size); 0 = no limit
    bool showCounter = false;  // "n/max" under the field
    int maxLines = 1;          // 1 = single line: Enter submits
    TextAlign textAlign = TextAlign::Left;
    bool autofocus = false;
    bool enabled = true;
    QColor cursorColor = Qt::white;
    QColor selectionColor = QColor(0x66, 0x99, 0xFF, 0x80);
    std::function<void(const QString&)> onChanged;
    std::function<void(const QString&)> onSubmitted;
    Key key;
  };
  explicit TextField(Args a) : StatefulWidget(a.key), args(std::move(a)) {}
  static WidgetPtr make(Args a) { return std::make_shared<TextField>(std::move(a)); }
  std::shared_ptr<State> createState() const override;
  Args args;
};

}  // namespace grivvet::ui
