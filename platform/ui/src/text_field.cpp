/*
 * Implements an editable text field with selection, clipboard, hint, length limit and counter.
 * Text and selection live in a TextEditingController, either the caller's or the state's own. Taps
 * and keys change the controller, its listener calls setState, and build copies the new values
 * into an EditableWidget, which passes them to the RenderEditable that lays out and paints them.
 * Edits made by key or paste go through replaceSelection, which enforces the length limit and then
 * calls onChanged.
 */
#include "grivvet/ui/text_field.h"

#include "grivvet/ui/gestures.h"
#include "grivvet/ui/ui_root.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>

namespace grivvet::ui {

void TextEditingController::setText(QString text) {
  const int n = int(text.size());
  setValue(std::move(text), {n, n});
}

void TextEditingController::setSelection(TextSelection s) {
  setValue(text_, s);
}

// The other setters end here. Both selection ends are clamped to the new text, so code reading the
// controller can index with them directly. Listeners hear nothing when neither text nor selection
// changes, and otherwise run after both are stored.
void TextEditingController::setValue(QString text, TextSelection s) {
  const int n = int(text.size());
  s.base = std::clamp(s.base, 0, n);
  s.extent = std::clamp(s.extent, 0, n);
  if (text == text_ && s == selection_) return;
  text_ = std::move(text);
  selection_ = s;
  notifyListeners();
}

namespace {

// The editable line(s): text or hint, selection, caret; taps place the caret.
class RenderEditable final : public RenderBox {
 public:
  Paragraph paragraph;
  TextSelection selection;
  bool showCaret = false;
  bool showingHint = false;
  QColor cursorColor, selectionColor;
  int lines = 1;
  std::function<void(int index)> onTapAt;

  // Makes the whole box tappable, including the blank space beside and below the text.
  bool hitTestSelf(QPointF) const override { return true; }
  void handleEvent(const PointerEvent& e) override {
    if (e.phase == PointerPhase::Down && onTapAt)
      onTapAt(showingHint ? 0 : paragraph.indexAt(e.localPosition));
  }
  std::optional<MouseCursor> cursor() const override { return MouseCursor::Text; }
  void paint(PaintContext& context, QPointF offset) override {
    QPainter& p = context.painter();
    p.save();
    p.setClipRect(QRectF(offset, size()), Qt::IntersectClip);
    if (!showingHint && !selection.collapsed()) {
      const QRectF a = paragraph.caretRect(selection.start());
      const QRectF b = paragraph.caretRect(selection.end());
      // Equal tops mean both ends are on one line, so one rectangle is enough. Otherwise three are
      // drawn: from the start to the right edge, the full-width lines between, and from the left
      // edge to the end. With the ends on neighbouring lines the middle one has no height.
      if (a.top() == b.top()) {
        p.fillRect(
            QRectF(offset.x() + a.left(), offset.y() + a.top(), b.left() - a.left(), a.height()),
            selectionColor);
      } else {
        p.fillRect(QRectF(offset.x() + a.left(), offset.y() + a.top(), size().width() - a.left(),
                          a.height()),
                   selectionColor);
        p.fillRect(
            QRectF(offset.x(), offset.y() + a.bottom(), size().width(), b.top() - a.bottom()),
            selectionColor);
        p.fillRect(QRectF(offset.x(), offset.y() + b.top(), b.left(), b.height()), selectionColor);
      }
    }
    // Drawn after the selection so that the highlight lies behind the glyphs.
    paragraph.paint(p, offset);
    if (showCaret) {
      const QRectF c = paragraph.caretRect(showingHint ? 0 : selection.extent);
      p.fillRect(QRectF(offset.x() + c.left(), offset.y() + c.top(), 2, c.height()), cursorColor);
    }
    p.restore();
  }

 protected:
  void performLayout() override {
    const BoxConstraints& c = constraints();
    // Unbounded width has no edge to fill, so 200 is used instead.
    const double w = c.hasBoundedWidth() ? c.maxWidth : 200;
    // Equal minimum and maximum make the paragraph take the full width, which centred and
    // right-aligned text needs.
    paragraph.layout(w, w);
    const double h = std::max(paragraph.size().height(), paragraph.lineHeight() * lines);
    // A multi-line field has a fixed height, so with 3 lines of 20 it stays 60 however much is
    // typed. A single-line field is at least one line high, even when empty.
    setSize({w, lines > 1 ? paragraph.lineHeight() * lines : h});
  }
};

// Carries one build's values to the render object. Several fields have no default, so whoever
// creates it must set them, as TextFieldState::build does.
class EditableWidget final : public LeafRenderObjectWidget {
 public:
  QString text;
  TextStyle style;
  TextAlign align;
  TextSelection selection;
  bool caret, hint, wrap;
  int lines;
  QColor cursorColor, selectionColor;
  std::function<void(int)> onTapAt;
  std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override {
    return std::make_unique<RenderEditable>();
  }
  void updateRenderObject(BuildContext&, RenderBox& b) const override {
    auto& r = static_cast<RenderEditable&>(b);
    r.paragraph.setText(text, style);
    r.paragraph.setAlign(align);
    r.paragraph.setSoftWrap(wrap);
    // Must come after the paragraph setters, which can make it dirty, and before r.lines is
    // overwritten, or a changed line count would go unnoticed.
    if (r.paragraph.dirty() || r.lines != lines) r.markNeedsLayout();
    r.lines = lines;
    r.selection = selection;
    r.showCaret = caret;
    r.showingHint = hint;
    r.cursorColor = cursorColor;
    r.selectionColor = selectionColor;
    r.onTapAt = onTapAt;
    // Caret, selection and colours are not compared with the old values, so each update repaints.
    r.markNeedsPaint();
  }
};

class TextFieldState final : public StateOf<TextField> {
 public:
  void initState() override {
    sub_ = controller().addListener([this] { setState(); });
    focus_.onKey = [this](const KeyEvent& e) { return onKey(e); };
    focus_.onFocusChange = [this](bool) { setState(); };
    if (widget().args.autofocus && widget().args.enabled) {
      // Focus is requested after the frame, and the field may have been removed by then, hence the
      // mounted check.
      UiRoot::of(context()).addPostFrameCallback([self = keepAlive(), this] {
        if (mounted()) focus_.requestFocus(UiRoot::of(context()));
      });
    }
  }
  void didUpdateWidget(const StatefulWidget& old) override {
    const auto& o = static_cast<const TextField&>(old);
    // Moves the subscription when the controller is swapped. A null controller on either side
    // stands for own_. Text is not carried over; the field shows what the new controller holds.
    if (o.args.controller != widget().args.controller) {
      (o.args.controller ? *o.args.controller : own_).removeListener(sub_);
      sub_ = controller().addListener([this] { setState(); });
    }
    if (!widget().args.enabled) focus_.unfocus();
  }
  void dispose() override {
    // A controller owned by the caller can outlive this state, and its listener captures this.
    controller().removeListener(sub_);
    focus_.unfocus();
  }

  WidgetPtr build(BuildContext& context) override {
    const auto& a = widget().args;
    // Later merges win: built-in defaults, then the inherited style, then the field's own.
    TextStyle base = TextStyle{.fontSize = 14.0, .color = QColor(Qt::white)}
                         .merge(DefaultTextStyle::of(context))
                         .merge(a.style);
    const bool hint = controller().text().isEmpty();
    auto w = std::make_shared<EditableWidget>();
    w->text = hint ? a.hint : controller().text();
    w->style = hint ? base.merge({.color = QColor(0x99, 0x99, 0x99)}).merge(a.hintStyle) : base;
    w->align = a.textAlign;
    w->selection = controller().selection();
    w->caret = focus_.hasFocus();
    w->hint = hint;
    w->wrap = a.maxLines > 1;
    w->lines = std::max(1, a.maxLines);
    w->cursorColor = a.cursorColor;
    w->selectionColor = a.selectionColor;
    w->onTapAt = [self = keepAlive(), this](int index) {
      // Read at tap time, since the field may have been disabled or removed after this build.
      if (!mounted() || !widget().args.enabled) return;
      focus_.requestFocus(UiRoot::of(this->context()));
      controller().setSelection({index, index});
    };
    WidgetPtr field = w;
    // Blocks taps and dims the field; onKey checks enabled itself, because key events do not come
    // through here.
    if (!a.enabled) field = Opacity::make({.opacity = 0.5, .child = IgnorePointer::make(field)});
    if (!a.showCounter || a.maxLength <= 0) return field;
    const QString counter =
        QString::number(controller().text().size()) + "/" + QString::number(a.maxLength);
    return Column({.crossAxisAlignment = CrossAxisAlignment::Stretch,
                   .mainAxisSize = MainAxisSize::Min,
                   .spacing = 4,
                   .children = {field, Text::make({.text = counter,
                                                   .style = base.merge({.fontSize = 10.0}),
                                                   .textAlign = TextAlign::Right})}});
  }

 private:
  TextEditingController& controller() const {
    return widget().args.controller ? *widget().args.controller
                                    : const_cast<TextEditingController&>(own_);
  }

  void replaceSelection(QString insert) {
    const auto& a = widget().args;
    auto& c = controller();
    const TextSelection s = c.selection();
    QString text = c.text();
    if (a.maxLength > 0) {
      // Selected text is about to go, so it counts as free space. With a limit of 10, 8 characters
      // and 3 of them selected, room is 10 - 8 + 3 = 5.
      const int room = a.maxLength - int(text.size()) + (s.end() - s.start());
      // An empty insert is a deletion and must still work when the field is full.
      if (room <= 0 && !insert.isEmpty()) return;
      if (int(insert.size()) > room) {
        insert.truncate(room);
        // Never keep half of a surrogate pair.
        if (!insert.isEmpty() && insert.back().isHighSurrogate()) insert.chop(1);
      }
    }
    text.replace(s.start(), s.end() - s.start(), insert);
    const int caret = s.start() + int(insert.size());
    c.setValue(text, {caret, caret});
    // Called after the controller has notified its listeners. Changes made by code through the
    // controller do not reach onChanged.
    if (a.onChanged) a.onChanged(c.text());
  }

  // Steps back one code point, so the caret never lands inside a surrogate pair. For one letter
  // followed by a pair, index 3 goes to 1 and index 1 goes to 0.
  static int prevIndex(const QString& t, int i) {
    if (i <= 0) return 0;
    return (i >= 2 && t[i - 1].isLowSurrogate() && t[i - 2].isHighSurrogate()) ? i - 2 : i - 1;
  }
  static int nextIndex(const QString& t, int i) {
    if (i >= int(t.size())) return int(t.size());
    return (i + 1 < int(t.size()) && t[i].isHighSurrogate() && t[i + 1].isLowSurrogate()) ? i + 2
                                                                                          : i + 1;
  }

  KeyResult onKey(const KeyEvent& e) {
    if (e.kind != KeyEvent::Kind::Press || !widget().args.enabled) return KeyResult::Ignored;
    auto& c = controller();
    const TextSelection s = c.selection();
    const QString& t = c.text();
    const bool shift = e.modifiers & Qt::ShiftModifier;
    const bool ctrl = e.modifiers & Qt::ControlModifier;
    // With Shift the base stays and only the extent moves, which grows or shrinks the selection;
    // without it both collapse to i.
    auto moveTo = [&](int i) { c.setSelection({shift ? s.base : i, i}); };
    switch (e.key) {
      case Qt::Key_Escape:
        return KeyResult::Ignored;
      case Qt::Key_Left:
        // Left without Shift first collapses a selection to its start; only a bare caret steps
        // back.
        moveTo(!shift && !s.collapsed() ? s.start() : prevIndex(t, s.extent));
        return KeyResult::Handled;
      case Qt::Key_Right:
        moveTo(!shift && !s.collapsed() ? s.end() : nextIndex(t, s.extent));
        return KeyResult::Handled;
      case Qt::Key_Home:
        moveTo(0);
        return KeyResult::Handled;
      case Qt::Key_End:
        moveTo(int(t.size()));
        return KeyResult::Handled;
      case Qt::Key_Backspace:
        // A bare caret is widened over the previous character, so one deletion path serves both
        // cases. replaceSelection reads the selection again from the controller.
        if (s.collapsed()) c.setSelection({prevIndex(t, s.extent), s.extent});
        replaceSelection({});
        return KeyResult::Handled;
      case Qt::Key_Delete:
        if (s.collapsed()) c.setSelection({s.extent, nextIndex(t, s.extent)});
        replaceSelection({});
        return KeyResult::Handled;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (widget().args.maxLines > 1) {
          // Goes through replaceSelection, so a line break counts towards maxLength.
          replaceSelection(QStringLiteral("\n"));
        } else if (widget().args.onSubmitted) {
          widget().args.onSubmitted(t);
        }
        return KeyResult::Handled;
      default:
        break;
    }
    if (ctrl) {
      QClipboard* clip = QGuiApplication::clipboard();
      switch (e.key) {
        case Qt::Key_A:
          c.setSelection({0, int(t.size())});
          return KeyResult::Handled;
        case Qt::Key_C:
          if (clip && !s.collapsed()) clip->setText(t.mid(s.start(), s.end() - s.start()));
          // Reported as handled even with nothing selected, so the shortcut does not pass on to
          // other handlers.
          return KeyResult::Handled;
        case Qt::Key_X:
          if (clip && !s.collapsed()) {
            clip->setText(t.mid(s.start(), s.end() - s.start()));
            replaceSelection({});
          }
          return KeyResult::Handled;
        case Qt::Key_V:
          if (clip) {
            QString pasted = clip->text();
            // Keeps a single-line field on one line: a pasted line break becomes a space. The
            // length limit is applied afterwards.
            if (widget().args.maxLines <= 1) pasted.replace(QLatin1Char('\n'), QLatin1Char(' '));
            replaceSelection(pasted);
          }
          return KeyResult::Handled;
        default:
          // Returns before the text check below, so a Ctrl combination that carries text does not
          // type it.
          return KeyResult::Ignored;
      }
    }
    // Tests the first code point, which keeps control characters out of the text. Decoding to
    // UCS-4 lets a surrogate pair be judged as one character.
    if (!e.text.isEmpty() && QChar::isPrint(e.text.toUcs4().value(0))) {
      replaceSelection(e.text);
      return KeyResult::Handled;
    }
    return KeyResult::Ignored;
  }

  TextEditingController own_;
  FocusNode focus_;
  ListenerId sub_ = 0;
};

}  // namespace

std::shared_ptr<State> TextField::createState() const {
  return std::make_shared<TextFieldState>();
}

}  // namespace grivvet::ui
