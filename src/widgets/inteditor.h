// TIntEditor: the number box of document numbers and counts.  It accepts digits, "-" and the
// decimal separator; Up and Down add or take away `Increment`; paste takes only an integer;
// the value is kept between `MinValue` and `MaxValue` when they differ (no upper bound when
// `MaxValue` is 0), and leaving rewrites a value that bounding changed.
#pragma once

#include <QLineEdit>
#include <cstdint>

class QEvent;

namespace nav {

// True for a press of Return or Enter: what confirms a number typed in a number box.
bool IsEnterPress(const QEvent* e);

class TIntEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit TIntEditor(QWidget* parent = nullptr);

    bool DisplayZero() const { return displayZero_; }
    void setDisplayZero(bool on);
    double Increment() const { return increment_; }
    void setIncrement(double v) { increment_ = v; }
    double MinValue() const { return min_; }
    void setMinValue(double v) { min_ = v; }
    double MaxValue() const { return max_; }
    void setMaxValue(double v) { max_ = v; }

    // 0 when the box is blank or holds a fraction (or no number), otherwise the integer typed.
    int64_t AsInteger() const;
    // The text read as a number (blank or no number: MinValue), within the bounds.
    double value() const;
    // Writes a value (0 leaves the box empty without DisplayZero).
    void setValue(double v);

signals:
    void changed();  // the text changed

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    double bounded(double v) const;
    double rawValue(bool* isNumber) const;
    bool displayZero_ = true;
    double increment_ = 1;
    double min_ = 0, max_ = 0;
};

// The decimal separator of the number display (",").
QChar NumberDecimalSeparator();

}  // namespace nav
