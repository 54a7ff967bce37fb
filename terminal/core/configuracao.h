#pragma once

#include <QString>
#include <QStringList>

namespace mirtana {

// Folders of the terminal, all beside its program file.
struct TPastas
{
    QString PastaPrograma; // with a trailing "/"
    QString PastaDados;    // PastaPrograma + "mirtana_module/"
    QString PastaComandos; // PastaDados + "Comandos/"

    static TPastas Para(const QString &pastaPrograma);

    // A file of the data folder, its name matched without regard to case.
    QString ArquivoDados(const QString &nome) const;
    QString ArquivoPrograma(const QString &nome) const;
};

// "MirtanaConfig.ini", section "CONFIG". Read once at start.
struct TConfigMirtana
{
    bool usaDelivery = false;
    bool perguntaImpressao = false;
    double valorDelivery = 0;
    bool modoTeste = false;
    bool forcaOffline = false;
    bool senhaDescAcres = false;
    bool bSenhaGaveta = true;
    bool bSenhaCancelaCupom = true;
    bool bSenhaSangSup = true;
    bool bDirectX = false;
    bool promo1 = false;
    bool promo2 = false;
    bool att_cafe = false;
    int timeOut = 10000;
    // A sale unanswered this long (ms) is settled by asking the PDV (requests 2 and 3).
    int limiteVendaSemResposta = 180000;
    // Answer files larger than this (bytes) are set aside unread.
    int tamanhoMaximoResposta = 1024 * 1024;
};

// A missing file or key, or a value that is not a number, gives the default.
TConfigMirtana LerConfiguracao(const QString &arquivoIni);

// The first command-line argument "-nf" forces offline operation.
bool ArgumentoForcaOffline(const QStringList &argumentos);

} // namespace mirtana
