/*
 * Works out the terminal's folders and reads its settings. TPastas::Para builds the folder chain
 * from the program folder, and the two file methods then look names up inside it without regard to
 * case. LerConfiguracao fills a settings struct from the INI file.
 */
#include "terminal/core/configuracao.h"

#include "common/ini.h"
#include "platform/raiz.h"

namespace mirtana {

TPastas TPastas::Para(const QString &pastaPrograma)
{
    TPastas p;
    // "/a/b" and "/a/b/" give the same folder; the names added later rely on the slash.
    p.PastaPrograma = pastaPrograma.endsWith(QLatin1Char('/')) ? pastaPrograma : pastaPrograma + QLatin1Char('/');
    // The data folder must be set before the command folder, which is resolved inside it.
    p.PastaDados = plataforma::ResolverSemCaixa(p.PastaPrograma, QStringLiteral("mirtana_module/"));
    p.PastaComandos = plataforma::ResolverSemCaixa(p.PastaDados, QStringLiteral("Comandos/"));
    return p;
}

QString TPastas::ArquivoDados(const QString &nome) const
{
    return plataforma::ResolverSemCaixa(PastaDados, nome);
}

QString TPastas::ArquivoPrograma(const QString &nome) const
{
    return plataforma::ResolverSemCaixa(PastaPrograma, nome);
}

TConfigMirtana LerConfiguracao(const QString &arquivoIni)
{
    const comum::ArquivoIni ini(arquivoIni);
    const QString s = QStringLiteral("CONFIG");
    TConfigMirtana c;
    // Each call passes the field's current value as the fallback, so the defaults live only in the
    // initialisers of TConfigMirtana. A new setting needs its default there and a line here.
    c.usaDelivery = ini.lerBool(s, QStringLiteral("usaDelivery"), c.usaDelivery);
    c.perguntaImpressao = ini.lerBool(s, QStringLiteral("perguntaImpressao"), c.perguntaImpressao);
    c.valorDelivery = ini.lerDecimal(s, QStringLiteral("valorDelivery"), c.valorDelivery);
    c.modoTeste = ini.lerBool(s, QStringLiteral("modoTeste"), c.modoTeste);
    c.forcaOffline = ini.lerBool(s, QStringLiteral("forcaOffline"), c.forcaOffline);
    c.senhaDescAcres = ini.lerBool(s, QStringLiteral("senhaDescAcres"), c.senhaDescAcres);
    c.bSenhaGaveta = ini.lerBool(s, QStringLiteral("bSenhaGaveta"), c.bSenhaGaveta);
    c.bSenhaCancelaCupom = ini.lerBool(s, QStringLiteral("bSenhaCancelaCupom"), c.bSenhaCancelaCupom);
    c.bSenhaSangSup = ini.lerBool(s, QStringLiteral("bSenhaSangSup"), c.bSenhaSangSup);
    c.bDirectX = ini.lerBool(s, QStringLiteral("bDirectX"), c.bDirectX);
    c.promo1 = ini.lerBool(s, QStringLiteral("promo1"), c.promo1);
    c.promo2 = ini.lerBool(s, QStringLiteral("promo2"), c.promo2);
    c.att_cafe = ini.lerBool(s, QStringLiteral("att_cafe"), c.att_cafe);
    c.timeOut = ini.lerInteiro(s, QStringLiteral("timeOut"), c.timeOut);
    c.limiteVendaSemResposta = ini.lerInteiro(s, QStringLiteral("limiteVendaSemResposta"), c.limiteVendaSemResposta);
    c.tamanhoMaximoResposta = ini.lerInteiro(s, QStringLiteral("tamanhoMaximoResposta"), c.tamanhoMaximoResposta);
    return c;
}

bool ArgumentoForcaOffline(const QStringList &argumentos)
{
    // Element 0 is by convention the program name. Only element 1 is examined, with an exact,
    // case-sensitive match, so "-nf" in a later position has no effect.
    return argumentos.size() > 1 && argumentos.at(1) == QLatin1String("-nf");
}

} // namespace mirtana
