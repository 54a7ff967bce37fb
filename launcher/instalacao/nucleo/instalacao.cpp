#include "launcher/instalacao/nucleo/instalacao.h"

#include "common/digitos.h"
#include "platform/erro.h"
#include "common/firebird.h"
#include "common/ini.h"
#include "common/texto.h"
#include "launcher/instalacao/nucleo/consultacnpj.h"
#include "launcher/instalacao/nucleo/firebird.h"
#include "launcher/nucleo/configuracao.h"
#include "launcher/nucleo/confianca.h"
#include "launcher/nucleo/lancador.h"
#include "platform/processos.h"
#include "platform/raiz.h"
#include "platform/sessao.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace launcher::instalacao {

namespace {

// Both database branches of ConfigurarSistema share this one name. They belong to different
// install types (2 and 3, or 0, 4 and 5), so one run opens at most one of them.
const QString kConexao = QStringLiteral("instalacao_firebird");

// One statement with named parameters in a transaction of its own, committed; a row that
// the PDV holds is waited for at most `limiteMs`.
void Executar(QSqlDatabase db, const QString &sql, const QList<QPair<QString, QVariant>> &parametros, int limiteMs)
{
    // Lives to the end of the function, so the limit covers the statement as well as the commit or
    // rollback.
    const comum::LimiteEspera espera(db, std::chrono::milliseconds(limiteMs));
    if (!db.transaction())
        throw comum::Erro(db.lastError().text());
    // The error is kept as text instead of thrown on the spot, because the transaction has to be
    // rolled back before the exception leaves.
    QString erro;
    {
        // The inner block destroys the query first, so no statement is still open when the
        // transaction is committed or rolled back.
        QSqlQuery q(db);
        if (q.prepare(sql)) {
            for (const auto &[nome, valor] : parametros)
                q.bindValue(nome, valor);
            if (!q.exec())
                erro = q.lastError().text();
        } else {
            erro = q.lastError().text();
        }
    }
    // A failed commit counts like a failed statement: both end in the rollback and in one
    // exception with the error's text.
    if (erro.isEmpty() && !db.commit())
        erro = db.lastError().text();
    if (!erro.isEmpty()) {
        db.rollback();
        throw comum::Erro(erro);
    }
}

} // namespace

ConfiguracaoAssistente LerConfiguracaoAssistente()
{
    const comum::ArquivoIni ini(CaminhoIni());
    ConfiguracaoAssistente c;
    c.urlConsultaCnpj = ini.lerTexto(kSecao, QStringLiteral("urlConsultaCnpj"));
    c.permitirConsultaCnpjSemTls = ini.lerInteiro(kSecao, kChavePermitirConsultaCnpjSemTls, 0) == 1;
    c.tempoLimiteConexaoMs = qMax(1000, ini.lerInteiro(kSecao, QStringLiteral("tempoLimiteConexaoMs"), 15000));
    return c;
}

QString CaminhoBaseServidor()
{
    return plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\Server\\BD\\BASE.FDB"));
}

QString CaminhoBasePdv()
{
    return plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\PDV\\BD\\DATPDV.FDB"));
}

QStringList ParametrosDependencia()
{
    // The component list is written as two adjacent literals that join into one, so it stays a
    // single argument with its commas inside.
    return {QStringLiteral("/NOCLOSEAPPLICATIONS"),
            QStringLiteral("/VERYSILENT"),
            QStringLiteral("/NORESTART"),
            QStringLiteral("/s"),
            QStringLiteral("/COMPONENTS=ServerComponent\\SuperServerComponent,ServerComponent,DevAdminComponent,"
                           "ClientComponent"),
            QStringLiteral("/COPYFBCLIENT"),
            QStringLiteral("/FORCE")};
}

Instalacao::Instalacao(Lancador &lancador, QObject *parent)
    : QObject(parent)
    , m_lancador(lancador)
{
}

bool Instalacao::TestarHost(const QString &host)
{
    const QString erro = TestarConexao(host, m_lancador.configuracao().senhaFirebird, CaminhoBaseServidor(),
                                       LerConfiguracaoAssistente().tempoLimiteConexaoMs, m_lancador.configuracao());
    if (erro.isEmpty())
        return true;
    m_lancador.RegistrarLog(erro);
    return false;
}

void Instalacao::IniciaInstalacao(const DadosInstalacao &dados)
{
    Lancador *lancador = &m_lancador;
    QThread *trabalho = QThread::create([this, lancador, dados]() {
        bool concluida = false;
        try {
            concluida = ExecutarInstalacao(dados);
        } catch (const comum::Erro &e) {
            // A step that no one expected to fail stops the installation where it is.
            lancador->RegistrarLog(QStringLiteral("Erro inesperado na instalação: ") + e.mensagem());
        } catch (const std::exception &e) {
            // What the standard library raises (memory, threads) would end the process from
            // this thread.
            lancador->RegistrarLog(QStringLiteral("Erro inesperado na instalação: ") + QString::fromUtf8(e.what()));
        }
        if (concluida) {
            // The start procedure reads its settings on the launcher's own thread.
            QMetaObject::invokeMethod(lancador, [lancador]() { lancador->IniciarProcedimentos(true); },
                                      Qt::QueuedConnection);
        }
        emit terminada(concluida);
    });
    connect(trabalho, &QThread::finished, trabalho, &QObject::deleteLater);
    trabalho->start();
}

bool Instalacao::ExecutarInstalacao(const DadosInstalacao &dados)
{
    Lancador &l = m_lancador;
    emit mostrarStatus();
    l.RegistrarLog(QStringLiteral("Iniciando instalação..."));
    l.VerificarTools();
    if (l.tipoInstalacao < 0 || l.tipoInstalacao > 5) {
        l.RegistrarLog(QStringLiteral("Nenhuma instalação válida selecionada."));
        return false;
    }
    const QString raiz = plataforma::RaizInstalacao();
    auto abortar = [&l, &raiz](const QString &mensagem) {
        l.RegistrarLog(mensagem);
        try {
            l.LimparPasta(raiz);
        } catch (const comum::Erro &e) {
            l.RegistrarLog(e.mensagem(), true);
        }
        return false;
    };
    const QString sArquivos = QStringLiteral("ListaArquivos") + NomeListaDoTipo(l.tipoInstalacao);
    if (!l.BaixarListagem(sArquivos))
        return abortar(QStringLiteral("Não foi possível baixar listagem de arquivos para a instalação."));
    const QStringList slArquivos =
        comum::DividirLinhas(comum::LerArquivoTexto(plataforma::ResolverSemCaixa(raiz, sArquivos)).texto);
    if (!l.AplicarListagem(slArquivos, l.release + QLatin1Char('/'), true, true))
        return abortar(QStringLiteral("Ocorreu um erro no download dos arquivos, abortando."));
    // Every file of the release arrived checked: no older manifest is accepted from now on,
    // and what the launcher runs is checked against this one.
    if (const Manifesto *m = l.manifesto()) {
        AvancarVersaoManifesto(m->versao);
        l.GuardarManifestoInstalado();
    }

    l.RegistrarLog(QStringLiteral("Download de arquivos concluído, instalando dependências..."));
    InstalarDependencias(slArquivos);
    l.RegistrarLog(QStringLiteral("Dependências instaladas."));

    l.RegistrarLog(QStringLiteral("Configurando o sistema..."));
    ConfigurarSistema(dados);
    l.RegistrarLog(QStringLiteral("Verifique as configurações."));

    l.RegistrarLog(QStringLiteral("Criando atalhos..."));
    CriarAtalhos();
    l.RegistrarLog(QStringLiteral("Atalhos Criados"));

    comum::ArquivoIni ini(CaminhoIni());
    ini.gravarTexto(kSecao, QStringLiteral("installType"), QString::number(l.tipoInstalacao));
    ini.gravarTexto(kSecao, QStringLiteral("release"), l.release);
    l.RegistrarLog(QStringLiteral("Instalação concluída"));
    return true;
}

void Instalacao::InstalarDependencias(const QStringList &lista)
{
    for (const QString &entrada : lista) {
        if (entrada.left(12) != QLatin1String("Dependencias"))
            continue;
        m_lancador.RegistrarLog(QStringLiteral("Instalando dependência ") + entrada);
        const QString instalador = m_lancador.CaminhoDaEntrada(entrada);
        if (!m_lancador.ConferirAntesDeExecutar(instalador, Lancador::Execucao::DaRelease))
            continue;
        plataforma::ExecutarProcesso(instalador, plataforma::Janela::Normal, true, ParametrosDependencia());
    }
}

void Instalacao::ConfigurarSistema(const DadosInstalacao &dados)
{
    Lancador &l = m_lancador;
    const int tipo = l.tipoInstalacao;
    const Configuracao &config = l.configuracao();
    l.RegistrarLog(QStringLiteral("Iniciando configuração do sistema..."));
    l.RegistrarLog(QStringLiteral("Copiando DLL Firebird..."));
    // The Firebird client library comes with the system here: nothing to copy.

    if (tipo == 2 || tipo == 3) {
        l.RegistrarLog(QStringLiteral("Apontando PDV para o servidor..."));
        try {
            FecharFirebird(kConexao);
            QSqlDatabase db = AbrirFirebird(kConexao, config, CaminhoBasePdv());
            Executar(db, QStringLiteral("UPDATE PARAMETROS SET BANCO_HOST = :host"), {{QStringLiteral(":host"), dados.host}},
                     config.tempoLimiteBancoMs);
        } catch (const comum::Erro &e) {
            l.RegistrarLog(QStringLiteral("Erro ao apontar PDV: ") + e.mensagem());
            l.RegistrarLog(QStringLiteral("A instalação continuará normalmente"));
        }
    }

    if (tipo == 1 || tipo == 3) {
        l.RegistrarLog(QStringLiteral("Apontando Retaguarda para o servidor..."));
        try {
            const QString comIni = plataforma::CaminhoLocal(QStringLiteral("C:\\Vivivozoza\\Server\\ini\\com.ini"));
            const comum::TextoLido lido = comum::LerArquivoTexto(comIni);
            QStringList linhas = comum::DividirLinhas(lido.texto);
            linhas << QStringLiteral("999-002 ") + dados.host;
            comum::GravarArquivoTexto(comIni, comum::JuntarLinhas(linhas), lido.codificacao);
        } catch (const comum::Erro &e) {
            l.RegistrarLog(QStringLiteral("Erro ao apontar Retaguarda: ") + e.mensagem());
            l.RegistrarLog(QStringLiteral("A instalação continuará normalmente"));
        }
    }

    if (tipo == 0 || tipo == 4 || tipo == 5) {
        l.RegistrarLog(QStringLiteral("Configurando servidor..."));
        try {
            const QStringList &e = dados.empresa;
            if (e.size() != int(kCamposEmpresa.size()))
                throw comum::Erro(QStringLiteral("Dados da empresa incompletos"));
            FecharFirebird(kConexao);
            QSqlDatabase db = AbrirFirebird(kConexao, config, CaminhoBaseServidor());
            Executar(db,
                     QStringLiteral("UPDATE C000004 SET filial = :filial, cnpj = :cnpj, fantasia = :fantasia, \n"
                                    "telefone = :telefone, bairro = :bairro, endereco = :endereco, \n"
                                    "endereco_numero = :numero, numero = :numero, complemento = :complemento, \n"
                                    "uf = :uf, cep = :cep, cidade = :cidade"),
                     {{QStringLiteral(":filial"), e[RazaoSocial]},
                      {QStringLiteral(":cnpj"), e[Cnpj]},
                      {QStringLiteral(":fantasia"), e[NomeFantasia]},
                      {QStringLiteral(":telefone"), e[Telefone]},
                      {QStringLiteral(":bairro"), e[Bairro]},
                      {QStringLiteral(":endereco"), e[Logradouro]},
                      {QStringLiteral(":numero"), e[Numero]},
                      {QStringLiteral(":complemento"), e[Complemento]},
                      {QStringLiteral(":uf"), e[Uf]},
                      {QStringLiteral(":cep"), comum::SomenteNumeros(e[Cep])},
                      {QStringLiteral(":cidade"), e[Municipio]}},
                     config.tempoLimiteBancoMs);
        } catch (const comum::Erro &e) {
            l.RegistrarLog(QStringLiteral("Erro ao Configurar Servidor: ") + e.mensagem());
            l.RegistrarLog(QStringLiteral("A instalação continuará normalmente"));
        }
    }
    FecharFirebird(kConexao);
}

void Instalacao::CriarAtalhos()
{
    const int t = m_lancador.tipoInstalacao;
    try {
        if (t == 2 || t == 3 || t == 4 || t == 5)
            plataforma::CriarAtalho(plataforma::CaminhoLocal(QStringLiteral("\\SERVER\\rerezivivar.exe")),
                                    QStringLiteral("RereZivivar"), QStringLiteral("Sistema Gerencial Brelsys Legacy"));
        if (t == 0 || t == 1 || t == 3 || t == 4 || t == 5)
            plataforma::CriarAtalho(plataforma::CaminhoLocal(QStringLiteral("\\PDV\\brelsys.exe")),
                                    QStringLiteral("Brelsys PDV"), QStringLiteral("Sistema PDV Legacy"));
    } catch (const comum::Erro &e) {
        m_lancador.RegistrarLog(QStringLiteral("Erro ao criar atalhos: ") + e.mensagem());
    }
}

} // namespace launcher::instalacao
