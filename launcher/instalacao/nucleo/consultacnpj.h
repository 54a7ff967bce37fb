#pragma once

#include <QString>
#include <QStringList>
#include <array>

// The company data of a new server machine, looked up by CNPJ on the public lookup service.
namespace launcher::instalacao {

struct CampoEmpresa
{
    const char *rotulo; // label on the confirmation tab
    const char *edit;   // object name of its edit
    const char *chave;  // key of the lookup reply
};

// The company fields in the order of the confirmation tab (and of the lookup).
inline constexpr std::array<CampoEmpresa, 11> kCamposEmpresa{{
    {"Razão Social", "ed_razaosocial", "nome"},
    {"CNPJ", "ed_cpfcnpj", "cnpj"},
    {"Telefone", "ed_telefone", "telefone"},
    {"Nome Fantasia", "ed_nomefantasia", "fantasia"},
    {"Bairro", "ed_bairro", "bairro"},
    {"Logradouro", "ed_logradouro", "logradouro"},
    {"Número", "ed_numero", "numero"},
    {"CEP", "ed_cep", "cep"},
    {"Município", "ed_municipio", "municipio"},
    {"UF", "ed_uf", "uf"},
    {"Complemento", "ed_complemento", "complemento"},
}};

// Index of each field in kCamposEmpresa and in the values of a lookup.
enum Campo { RazaoSocial, Cnpj, Telefone, NomeFantasia, Bairro, Logradouro, Numero, Cep, Municipio, Uf, Complemento };

inline const QString kFalhaConsulta = QStringLiteral("Não foi possível consultar CNPJ.");

// The most bytes of a lookup's reply read; a longer one is an error.
inline constexpr qint64 kMaxRespostaCnpj = 64 * 1024;

// The setting that lets the lookup go over plain HTTP to another machine.
inline const QString kChavePermitirConsultaCnpjSemTls = QStringLiteral("permitirConsultaCnpjSemTls");

// GET base + "/v1/cnpj/" + cnpj, the whole exchange within `tempoLimiteMs` plus one second,
// the reply at most kMaxRespostaCnpj bytes. Only status 200 with a JSON object holding a text value under every reply key
// is a result: the values in the order of kCamposEmpresa. Anything else raises comum::Erro
// with the reason. An "http://" base whose host is not this machine is refused before any
// request (what goes and what comes back could be read and changed on the way) unless
// `permitirSemTls`.
QStringList ConsultarCnpj(const QString &urlBase, const QString &cnpj, int tempoLimiteMs,
                          bool permitirSemTls = false);

// The body of a 200 answer: a JSON object with a text value under every reply key gives
// the values in the order of kCamposEmpresa; anything else raises comum::Erro.
QStringList LerRespostaCnpj(const QByteArray &corpo);

} // namespace launcher::instalacao
