/*
 * Sets the look of the whole program: a style sheet from a file when it can be read and parsed,
 * otherwise the built-in one, and substitutes for the screen font. AplicarEstilo drives this
 * through AplicarFolha, which installs a message handler for a moment to learn whether Qt accepted
 * the sheet. The handler and AplicarFolha share two file-level variables, so sheets must be
 * applied one at a time, with the QApplication already created.
 */
#include "terminal/tela/principal/estilo.h"

#include "platform/erro.h"
#include "common/texto.h"
#include "terminal/tela/dialogos/quadro.h"

#include <QApplication>
#include <QFileInfo>
#include <QFont>
#include <QWidget>

namespace mirtana {

// Rules find widgets by object name or by the dynamic properties estilo, titulo and botaoBatido,
// so renaming either in the code drops the look. Some selectors repeat QWidget#pPrincipal to
// outweigh the general label colour: without it, the labels in a highlighted row would stay brown
// instead of white.
QString EstiloEmbutido()
{
    return QStringLiteral(R"(
QWidget#TfrmMirtana, QWidget#pPrincipal { background: #fff4e3; }
QWidget#pPrincipal QLabel { color: #5a1a08; }
QWidget#pPrincipal QLabel[titulo="true"] { color: #b8360a; }
QWidget#pTopo { background: #c2410c; }
QWidget#pTopo QLabel { color: white; }
QWidget#pDireito { background: #fde8cf; }
QWidget#pFaixaPDV { background: #fff3b0; border-bottom: 3px solid #b45309; }
QWidget#pPrincipal QWidget#pFaixaPDV QLabel { color: #5a2a00; }
QWidget#pOcultarMenuLateral { background: #c2410c; }
QWidget#pDireito QLabel#locultarmenulateral { color: white; }
QWidget[estilo="pCTopStyle1"] QLabel { border: none; background: transparent; }
QScrollArea { background: transparent; border: none; }
QScrollArea > QWidget > QWidget { background: transparent; }
QScrollBar:vertical { width: 6px; background: transparent; }
QScrollBar::handle:vertical { background: #f2a46b; border-radius: 3px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
QPushButton[estilo="MirtanaButton1"] {
    background: #e8590c; color: white; border: none; border-radius: 10px; padding: 4px;
}
QPushButton[estilo="MirtanaButton1"]:pressed { background: #b8360a; }
QPushButton[estilo="BotaoPerigo"] {
    background: #5a0f0a; color: white; border: 3px solid #ffc107; border-radius: 10px; padding: 4px;
}
QPushButton[estilo="BotaoPerigo"]:pressed { background: #8e1f14; }
QWidget[estilo="MirtanaButton1"] { background: #e8590c; border-radius: 8px; }
QWidget#pPrincipal QWidget[estilo="MirtanaButton1"] QLabel { color: white; }
QWidget[estilo="pCTopStyle1"] { background: white; border: 1px solid #f2c08f; border-radius: 8px; }
QPushButton[estilo="PedidoFrutasAddBtnStyle1"] {
    background: #c0392b; color: white; border: none; border-radius: 8px;
}
QPushButton[estilo="PedidoFrutasAddBtnStyle1"]:pressed { background: #8e1f14; }
QWidget[estilo="pCMenu1Style1"] { background: #ffffff; border: 2px solid #f5b47a; border-radius: 12px; }
QPushButton[estilo="MirtanaImageButton1"] {
    background: #fffaf2; border: 1px solid #f2c08f; border-radius: 8px;
}
QPushButton[estilo="MirtanaImageButton1"]:pressed { background: #fde0c0; }
QPushButton[botaoBatido="true"] {
    background: #fff1e0; color: #7a2a08; border: 1px solid #f2a46b; border-radius: 8px;
}
QPushButton[botaoBatido="true"]:pressed { background: #f9c58f; }
)");
}

namespace {

// The toolkit reads a style sheet only when a control is first drawn with it, and then only
// warns about a sheet it cannot parse and keeps whatever part it read. The warning is caught
// while a probe control is polished, so such a sheet can be refused as a whole.
bool g_folhaRecusada = false;
// Holds the handler to go back to; it is set only while AplicarFolha runs.
QtMessageHandler g_tratadorAnterior = nullptr;

// Swallows the parse warning and records it in the flag. Other messages arriving in that time go
// on to the previous handler, so they are not lost.
void CapturarAviso(QtMsgType tipo, const QMessageLogContext &contexto, const QString &mensagem)
{
    if (tipo == QtWarningMsg && mensagem.startsWith(QLatin1String("Could not parse application stylesheet"))) {
        g_folhaRecusada = true;
        return;
    }
    if (g_tratadorAnterior)
        g_tratadorAnterior(tipo, contexto, mensagem);
}

// Applies the sheet to the whole program; false when the toolkit could not parse it.
bool AplicarFolha(const QString &folha)
{
    g_folhaRecusada = false;
    // The order matters: the handler must be in place before the sheet is set, and the probe must
    // be polished before the old handler returns, or the warning would pass unnoticed.
    g_tratadorAnterior = qInstallMessageHandler(CapturarAviso);
    qApp->setStyleSheet(folha);
    QWidget sonda;
    sonda.ensurePolished();
    qInstallMessageHandler(g_tratadorAnterior);
    g_tratadorAnterior = nullptr;
    return !g_folhaRecusada;
}

} // namespace

// True means the file's sheet is in use. False means the built-in one is: motivo then holds the
// reason, or an empty text when the file does not exist. On success motivo is not touched.
bool AplicarEstilo(const QString &arquivo, QString *motivo)
{
    QString erro;
    if (QFileInfo::exists(arquivo)) {
        try {
            if (AplicarFolha(comum::LerArquivoTexto(arquivo).texto))
                return true;
            erro = QStringLiteral("Arquivo de estilo \"%1\" com erro de sintaxe; mantido o estilo interno.").arg(arquivo);
        } catch (const comum::Erro &e) {
            erro = e.mensagem() + QStringLiteral(" Mantido o estilo interno.");
        }
    }
    // After a refused sheet this call also replaces the part of it that Qt had kept.
    AplicarFolha(EstiloEmbutido());
    if (motivo)
        *motivo = erro;
    return false;
}

void PrepararFontes()
{
    // Qt turns to these families when the screen's own family is not installed, in the order
    // given, with the narrow one first.
    QFont::insertSubstitutions(FamiliaFonte(), {QStringLiteral("Liberation Sans Narrow"), QStringLiteral("DejaVu Sans"),
                                                QStringLiteral("Liberation Sans"), QStringLiteral("Noto Sans")});
}

} // namespace mirtana
