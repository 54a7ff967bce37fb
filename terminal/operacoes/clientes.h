#pragma once

#include "terminal/core/modelo.h"

#include <QString>

// Finding and identifying the sale's customer.
namespace mirtana {

// Accents of the usual Portuguese letters dropped and punctuation removed; spaces, digits
// and other letters stay.
QString NormalizarTexto(const QString &texto);

// The customers whose name, CPF/CNPJ, CEP or one of the phones contains the search text,
// both sides normalised and letter case ignored, in list order. An empty search finds nobody.
QList<TCliente> ProcurarClientes(const QString &busca, const QList<TCliente> &clientes);

// The customer's record as the view button shows it.
QString TextoCliente(const TCliente &cliente);

// "Apenas CPF/Nome": 11 or 14 digits identify by document; anything else may identify by name.
struct TIdentificacaoAvulsa
{
    bool documento = false; // 11 or 14 digits
    QString digitos;
};
TIdentificacaoAvulsa AnalisarIdentificacaoAvulsa(const QString &texto);
// Sets the sale's identification to the document or to the name.
void IdentificarPorDocumento(TVenda &venda, const QString &digitos);
void IdentificarPorNome(TVenda &venda, const QString &nome);

// Customer registration as typed in the registration dialog, for the PDV's "CLI.xml".
struct TDadosCadastro
{
    QString nome, cpf, endereco, complemento, numero, bairro, cidade, uf, cep, telefone1, telefone2, telefone3;
};

// Selecting a listed customer: false (nothing set) when it has no CPF/CNPJ.
bool SelecionarCliente(TVenda &venda, const TCliente &cliente);

} // namespace mirtana
