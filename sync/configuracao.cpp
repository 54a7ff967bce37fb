/*
 * Turns the settings file into a Configuracao and splits the database name into a Firebird
 * address. LerConfiguracao starts from the struct's own defaults and hands them to the reader as
 * fallbacks, so a default duration is changed in the header alone. Out-of-range numbers are
 * corrected without an error. InterpretarBanco works on the text it is given and does not read the
 * file.
 */
#include "sync/configuracao.h"

#include "common/ini.h"
#include "platform/raiz.h"

#include <QRegularExpression>

#include <algorithm>

namespace sincronizador {

namespace {

// A negative value counts as missing and gives `padrao`; zero is kept. With a default of 120000,
// -5 yields 120000 and 0 yields 0.
std::chrono::milliseconds LerMs(const comum::ArquivoIni &ini, const QString &chave,
                                std::chrono::milliseconds padrao)
{
    const int v = ini.lerInteiro(kSecaoConfiguracao, chave, int(padrao.count()));
    return std::chrono::milliseconds(v < 0 ? padrao.count() : v);
}

} // namespace

Configuracao LerConfiguracao(const QString &arquivoIni)
{
    const comum::ArquivoIni ini(arquivoIni);
    Configuracao c;
    c.banco = ini.lerTexto(kSecaoConfiguracao, QStringLiteral("banco"),
                           QStringLiteral("C:\\Vivivozoza\\PDV\\BD\\DATPDV.FDB"));
    c.usuario = ini.lerTexto(kSecaoConfiguracao, QStringLiteral("usuario"), QStringLiteral("SYSDBA"));
    c.senha = ini.lerTexto(kSecaoConfiguracao, QStringLiteral("senha"));
    c.urlBase = ini.lerTexto(kSecaoConfiguracao, QStringLiteral("url_base"));
    c.urlBaseCA = ini.lerTexto(kSecaoConfiguracao, QStringLiteral("url_base_ca"));
    c.token = ini.lerTexto(kSecaoConfiguracao, QStringLiteral("token"));
    c.intervalo = LerMs(ini, QStringLiteral("intervalo_ms"), c.intervalo);
    c.espalhamento = std::clamp(ini.lerInteiro(kSecaoConfiguracao, QStringLiteral("espalhamento_intervalo"), c.espalhamento), 0, 100);
    // Read without LerMs because a negative value has a meaning of its own here, and LerMs would
    // replace it with the default.
    c.primeiraPassagemMax = std::chrono::milliseconds(
        ini.lerInteiro(kSecaoConfiguracao, QStringLiteral("primeira_passagem_max_ms"), int(c.primeiraPassagemMax.count())));
    c.esperaEnvio = LerMs(ini, QStringLiteral("espera_envio_ms"), c.esperaEnvio);
    c.limiteHttp = LerMs(ini, QStringLiteral("limite_http_ms"), c.limiteHttp);
    c.limiteBanco = LerMs(ini, QStringLiteral("limite_banco_ms"), c.limiteBanco);
    c.atrasoRepeticao = LerMs(ini, QStringLiteral("atraso_repeticao_ms"), c.atrasoRepeticao);
    // The ceiling may not fall below the first wait: a base of 900000 with the default ceiling of
    // 600000 gives 900000. `atrasoRepeticao` must already be read.
    c.atrasoRepeticaoMax = std::max(c.atrasoRepeticao, LerMs(ini, QStringLiteral("atraso_repeticao_max_ms"), c.atrasoRepeticaoMax));
    // Exactly 1 turns a switch on; 0, 2 or -1 leave it off.
    c.permitirTokenSemTls = ini.lerInteiro(kSecaoConfiguracao, kChavePermitirTokenSemTls, 0) == 1;
    c.exigirSrp = ini.lerInteiro(kSecaoConfiguracao, QStringLiteral("firebird_exigir_srp"), 0) == 1;
    c.exigirCriptografia = ini.lerInteiro(kSecaoConfiguracao, QStringLiteral("firebird_exigir_criptografia"), 0) == 1;
    c.tentarDepoisMax = LerMs(ini, QStringLiteral("tentar_depois_max_ms"), c.tentarDepoisMax);
    c.bancoEmbutido = ini.lerInteiro(kSecaoConfiguracao, QStringLiteral("banco_embutido"), 0) == 1;
    return c;
}

comum::EnderecoFirebird InterpretarBanco(const QString &banco, bool embutido)
{
    // "C:\..." is a drive, not a host; a host has at least two characters before the colon.
    static const QRegularExpression comHost(QStringLiteral("^([^:/\\\\]{2,}?)(?:/(\\d+))?:(.+)$"));
    comum::EnderecoFirebird e;
    const QRegularExpressionMatch m = comHost.match(banco.trimmed());
    // "caixa/3051:C:\d\x.fdb" gives host "caixa", port 3051 and file "C:\d\x.fdb". In embedded
    // mode the whole text is a file path, even when it looks like host and path.
    if (m.hasMatch() && !embutido) {
        e.host = m.captured(1);
        if (!m.captured(2).isEmpty())
            e.porta = m.captured(2).toInt();
        e.arquivo = m.captured(3);
    } else {
        e.arquivo = banco.trimmed();
        e.embutido = embutido;
    }
    // A server on this machine finds the file where this machine keeps it.
    static const QStringList locais{QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    if (e.embutido || locais.contains(e.host, Qt::CaseInsensitive))
        e.arquivo = plataforma::CaminhoLocal(e.arquivo);
    return e;
}

} // namespace sincronizador
