#include "core/winhttp_trust_win32.h"

#include <wincrypt.h>

#include <memory>
#include <string_view>

#include "core/file_io.h"
#include "core/server_paths.h"

namespace zelvin::core::winhttp {

namespace {

constexpr DWORD ENCODING = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

struct StoreClose {
  void operator()(void* store) const { ::CertCloseStore(static_cast<HCERTSTORE>(store), 0); }
};
using Store = std::unique_ptr<void, StoreClose>;

struct ChainFree {
  void operator()(PCCERT_CHAIN_CONTEXT chain) const { ::CertFreeCertificateChain(chain); }
};
struct CertFree {
  void operator()(PCCERT_CONTEXT cert) const { ::CertFreeCertificateContext(cert); }
};

// Every certificate of a PEM bundle in a memory store.
Result<Store> bundle_store(const std::filesystem::path& bundle) {
  const FileText pem = read_file_text(bundle);
  if (pem.outcome != FileText::Outcome::Read) return fail("CA illisible (" + path_text(bundle) + "): " + pem.error);
  Store store(::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr));
  if (!store) return fail("magasin de certificats indisponible");
  constexpr std::string_view begin = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view end = "-----END CERTIFICATE-----";
  int added = 0;
  for (std::size_t at = pem.text.find(begin); at != std::string::npos; at = pem.text.find(begin, at)) {
    const std::size_t stop = pem.text.find(end, at);
    if (stop == std::string::npos) break;
    const std::string block = pem.text.substr(at, stop + end.size() - at);
    at = stop + end.size();
    DWORD size = 0;
    if (!::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                &size, nullptr, nullptr)) {
      continue;
    }
    std::string der(size, '\0');
    if (!::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr)) {
      continue;
    }
    if (::CertAddEncodedCertificateToStore(static_cast<HCERTSTORE>(store.get()), ENCODING,
                                           reinterpret_cast<const BYTE*>(der.data()), size,
                                           CERT_STORE_ADD_USE_EXISTING, nullptr)) {
      ++added;
    }
  }
  if (added == 0) return fail("aucun certificat dans " + path_text(bundle));
  return store;
}

}  // namespace

Result<void> check_server_certificate(HINTERNET request, const std::wstring& host, const std::filesystem::path& bundle) {
  PCCERT_CONTEXT raw_cert = nullptr;
  DWORD size = sizeof raw_cert;
  if (!::WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &raw_cert, &size) || !raw_cert) {
    return fail("certificat du serveur illisible");
  }
  std::unique_ptr<const CERT_CONTEXT, CertFree> cert(raw_cert);
  Result<Store> cas = bundle_store(bundle);
  if (!cas) return fail(cas.error());

  // The chain may use what the server sent beside its certificate, and the bundle.
  Store extra(::CertOpenStore(CERT_STORE_PROV_COLLECTION, 0, 0, 0, nullptr));
  if (!extra) return fail("magasin de certificats indisponible");
  ::CertAddStoreToCollection(extra.get(), cert->hCertStore, 0, 0);
  ::CertAddStoreToCollection(extra.get(), cas->get(), 0, 0);

  LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
  CERT_CHAIN_PARA para{};
  para.cbSize = sizeof para;
  para.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
  para.RequestedUsage.Usage.cUsageIdentifier = 1;
  para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
  PCCERT_CHAIN_CONTEXT raw_chain = nullptr;
  if (!::CertGetCertificateChain(nullptr, cert.get(), nullptr, extra.get(), &para, 0, nullptr, &raw_chain)) {
    return fail("chaîne de certificats introuvable");
  }
  std::unique_ptr<const CERT_CHAIN_CONTEXT, ChainFree> chain(raw_chain);

  // The bundle's CA is not among the system's roots: that alone is expected; the root
  // must then be one of the bundle's certificates.
  if ((chain->TrustStatus.dwErrorStatus & ~static_cast<DWORD>(CERT_TRUST_IS_UNTRUSTED_ROOT)) != 0 ||
      chain->cChain == 0 || chain->rgpChain[0]->cElement == 0) {
    return fail("certificat du serveur refusé (chaîne invalide)");
  }
  const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
  PCCERT_CONTEXT root = simple->rgpElement[simple->cElement - 1]->pCertContext;
  PCCERT_CONTEXT ours =
      ::CertFindCertificateInStore(static_cast<HCERTSTORE>(cas->get()), ENCODING, 0, CERT_FIND_EXISTING, root, nullptr);
  if (!ours) return fail("certificat du serveur refusé (autorité inconnue)");
  ::CertFreeCertificateContext(ours);

  // Name, validity and use, as the system checks them, the root being vouched for above.
  std::wstring name = host;
  HTTPSPolicyCallbackData https{};
  https.cbStruct = sizeof https;
  https.dwAuthType = AUTHTYPE_SERVER;
  https.fdwChecks = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
  https.pwszServerName = name.data();
  CERT_CHAIN_POLICY_PARA policy{};
  policy.cbSize = sizeof policy;
  policy.pvExtraPolicyPara = &https;
  CERT_CHAIN_POLICY_STATUS status{};
  status.cbSize = sizeof status;
  if (!::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain.get(), &policy, &status) || status.dwError != 0) {
    return fail("certificat du serveur refusé (nom ou validité)");
  }
  return {};
}

}  // namespace zelvin::core::winhttp
