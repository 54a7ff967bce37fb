/*
 * Runs the installation wizard from answers written ahead. The option is taken out of the argument
 * list, the file it names is read into a RespostasAssistente, and a handler on mostrarInstalacao
 * replays those answers through the wizard's own click methods. Controls are found by object name,
 * and an input field left disabled is the sign that a step succeeded and the next may follow.
 */
#include "launcher/app/respostas.h"

#include "platform/erro.h"
#include "common/ini.h"
#include "launcher/instalacao/assistente/assistente.h"
#include "launcher/nucleo/lancador.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QTabWidget>
#include <QTimer>

namespace launcher {

namespace {

const QString kOpcao = QStringLiteral("--respostas");
const QString kSecaoRespostas = QStringLiteral("assistente");

template<typename T>
T *Controle(QObject &raiz, const char *nome)
{
    return raiz.findChild<T *>(QString::fromLatin1(nome));
}

} // namespace

QString ExtrairOpcaoRespostas(QStringList &argumentos)
{
    const qsizetype i = argumentos.indexOf(kOpcao);
    if (i < 0)
        return {};
    const QString arquivo = argumentos.value(i + 1);
    // Takes the option and its value together. With the option last, as in {"app", "--respostas"},
    // i is 1 and the size 2, so min(2, 1) removes just the option and the returned name is empty.
    argumentos.remove(i, qMin<qsizetype>(2, argumentos.size() - i));
    return arquivo;
}

RespostasAssistente LerRespostas(const QString &arquivo)
{
    if (!QFileInfo(arquivo).isFile())
        throw comum::Erro(QStringLiteral("Arquivo de respostas do assistente não encontrado: ") + arquivo);
    const comum::ArquivoIni ini(arquivo);
    RespostasAssistente r;
    // The -1 fallback matches no case in ResponderAssistente, which then leaves the wizard
    // untouched.
    r.tipo = ini.lerInteiro(kSecaoRespostas, QStringLiteral("tipo"), -1);
    r.cnpj = ini.lerTexto(kSecaoRespostas, QStringLiteral("cnpj"));
    r.host = ini.lerTexto(kSecaoRespostas, QStringLiteral("host"));
    return r;
}

void ResponderAssistente(Lancador &lancador, Assistente &assistente, QTabWidget &tabctrl,
                         const RespostasAssistente &respostas)
{
    QObject::connect(&lancador, &Lancador::mostrarInstalacao, &assistente, [&assistente, &tabctrl, respostas] {
        // After the screen has switched to the wizard.
        QTimer::singleShot(0, &assistente, [&assistente, &tabctrl, respostas] {
            QObject &raiz = tabctrl;
            switch (respostas.tipo) {
            case 0: assistente.btn_i_serverClick(); break;
            case 1: assistente.btn_i_retaguardaClick(); break;
            case 2: assistente.btn_i_pdvClick(); break;
            case 3: assistente.btn_i_pdvretClick(); break;
            case 4: assistente.btn_i_pdvserverClick(); break;
            case 5: assistente.btn_i_tudoClick(); break;
            default: return;
            }
            if (respostas.tipo == 0 || respostas.tipo == 4 || respostas.tipo == 5) {
                auto *cnpj = Controle<QLineEdit>(raiz, "edt_cnpj");
                if (!cnpj)
                    return;
                cnpj->setText(respostas.cnpj);
                // Returns once the lookup has ended. A failure enables the field again, so its
                // state can be read right after the call.
                assistente.ConsultarCNPJ();
                if (!cnpj->isEnabled()) // the lookup answered: the data are on the confirmation page
                    assistente.btn_iniciar_instalacaoClick();
                return;
            }
            auto *host = Controle<QLineEdit>(raiz, "ed_host");
            if (!host)
                return;
            host->setText(respostas.host);
            // The first press tests the server before it returns, and enables the field again if
            // the test fails.
            assistente.btn_hostClick();
            if (!host->isEnabled()) // the server answered: the second press installs
                assistente.btn_hostClick();
        });
    });
}

} // namespace launcher
