#pragma once

#include <QEvent>
#include <QObject>
#include <QTimer>

#include <functional>

namespace teste {

// Calls back once the first frame of the window it filters is painted. Qt paints that frame
// while the window's first exposure is handled; what the exposure posts for later runs
// after the call back, posted first.
class PrimeiroQuadro : public QObject
{
public:
    explicit PrimeiroQuadro(std::function<void()> aoPintar) : m_aoPintar(std::move(aoPintar)) {}

    bool eventFilter(QObject *objeto, QEvent *evento) override
    {
        if (evento->type() == QEvent::Expose && !m_visto) {
            m_visto = true;
            QTimer::singleShot(0, this, [this] { m_aoPintar(); });
        }
        return QObject::eventFilter(objeto, evento);
    }

private:
    std::function<void()> m_aoPintar;
    bool m_visto = false;
};

} // namespace teste
