/*
 * Turns user input off and on with an event filter installed on the application object.
 * BloquearEntrada sets a flag in the single filter, and the filter reads it for each event it is
 * handed. The filter is created at the first call that finds an application object; before that a
 * block is not remembered.
 */
#include "platform/gui/bloqueio_entrada.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace plataforma {

namespace {

class FiltroEntrada : public QObject
{
public:
    bool bloqueado = false;

protected:
    bool eventFilter(QObject *alvo, QEvent *evento) override
    {
        // Returning true ends the delivery, so the target never receives the event.
        if (bloqueado && EntradaDoUsuario(evento->type()))
            return true;
        return QObject::eventFilter(alvo, evento);
    }

private:
    static bool EntradaDoUsuario(QEvent::Type tipo)
    {
        switch (tipo) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::TabletMove:
        case QEvent::ContextMenu:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }
};

FiltroEntrada *Filtro()
{
    // The application owns the filter and deletes it with itself. QPointer then turns null, so a
    // later application gets a new filter, which starts unblocked.
    static QPointer<FiltroEntrada> filtro;
    if (!filtro && QCoreApplication::instance()) {
        filtro = new FiltroEntrada;
        filtro->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filtro);
    }
    return filtro;
}

} // namespace

void BloquearEntrada(bool bloquear)
{
    if (FiltroEntrada *f = Filtro())
        f->bloqueado = bloquear;
#ifdef Q_OS_WIN
    // The whole desktop too, when the system lets this process (it needs an elevated start);
    // the system lifts it when this thread ends.
    ::BlockInput(bloquear);
#endif
}

// Reports the program's own filter only, not whether the system granted its block.
bool EntradaBloqueada()
{
    const FiltroEntrada *f = Filtro();
    return f && f->bloqueado;
}

} // namespace plataforma
