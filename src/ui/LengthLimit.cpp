#include "LengthLimit.h"

#include "Messages.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QValidator>

using namespace Qt::StringLiterals;

namespace {

// The box's own length limit would cut a paste silently, so the box keeps no limit of its own and
// this validator refuses the change instead: the box then puts back what it held before.
class LengthGuard : public QValidator {
public:
    LengthGuard(QLineEdit* box, int limit)
        : QValidator(box), m_box(box), m_limit(limit), m_length(box->text().size()) {}

    int limit() const { return m_limit; }

    State validate(QString& input, int&) const override {
        if (input.size() <= m_limit) {
            m_length = input.size();
            return Acceptable;
        }
        // One character more is a key typed into a full box: it just does not appear. More than one
        // is a paste or a drop: the user is told why nothing happened.
        if (input.size() - m_length > 1 && m_box->hasFocus() && !m_telling) tell(input.size());
        return Invalid;
    }

private:
    void tell(qsizetype wanted) const {
        m_telling = true;
        QPointer<QLineEdit> box = m_box;
        const QString text = u"A beillesztett szöveg nem fér el: ebbe a mezőbe legfeljebb %1 karakter "
                             u"írható, a beillesztéssel "
                             "%2 lenne. A beillesztés elmaradt, a mező tartalma nem változott."_s.arg(m_limit)
                                 .arg(wanted);
        // After the box has finished refusing the change, not in the middle of it.
        QTimer::singleShot(0, this, [this, box, text] {
            WarningBox(text, box ? box->window() : nullptr);
            m_telling = false;
            if (!box) return;
            box->window()->activateWindow(); // the user goes on typing where the paste was refused
            box->setFocus();
        });
    }

    QLineEdit* m_box;
    int m_limit;
    mutable qsizetype m_length; // of the text the box holds
    mutable bool m_telling = false;
};

} // namespace

void SetLengthLimit(QLineEdit* box, int limit) {
    if (auto* old = dynamic_cast<const LengthGuard*>(box->validator())) {
        box->setValidator(nullptr);
        delete old;
    }
    box->setMaxLength(32767); // the box's own default: no cut of its own
    if (limit > 0) box->setValidator(new LengthGuard(box, limit));
}

int LengthLimit(const QLineEdit* box) {
    const auto* guard = dynamic_cast<const LengthGuard*>(box->validator());
    return guard ? guard->limit() : 0;
}
