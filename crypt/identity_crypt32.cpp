// clang-format off
#include <windows.h>
#include <wincrypt.h>
// clang-format on

#include <cstring>
#include <vector>

#include "base/kelvraruntimeerror.h"
#include "crypt/identity.h"
#include "crypt/recipientcertificate.h"

// The certificate holds the key (a property of its context): freeing the
// context releases the key.
struct Identity::Impl {
  HCERTSTORE store = nullptr;
  PCCERT_CONTEXT certificate = nullptr;
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
  ~Impl() {
    CertFreeCertificateContext(certificate);
    if (store != nullptr) CertCloseStore(store, 0);
  }
};

namespace {

// The certificate's private key, cached in its context; 0 when it has none
// or the key is not the certificate's.
HCRYPTPROV_OR_NCRYPT_KEY_HANDLE KeyOf(PCCERT_CONTEXT certificate) {
  HCRYPTPROV_OR_NCRYPT_KEY_HANDLE key = 0;
  DWORD key_use = 0, size = 0;
  BOOL owned = FALSE;
  const DWORD flags = CRYPT_ACQUIRE_CACHE_FLAG | CRYPT_ACQUIRE_ALLOW_NCRYPT_KEY_FLAG | CRYPT_ACQUIRE_SILENT_FLAG;
  if (!CryptAcquireCertificatePrivateKey(certificate, flags, nullptr, &key, &key_use, &owned)) return 0;
  std::vector<BYTE> info;
  if (CryptExportPublicKeyInfo(key, key_use, X509_ASN_ENCODING, nullptr, &size)) info.resize(size);
  const bool same = !info.empty() &&
                    CryptExportPublicKeyInfo(key, key_use, X509_ASN_ENCODING,
                                             reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()), &size) &&
                    CertComparePublicKeyInfo(X509_ASN_ENCODING, reinterpret_cast<CERT_PUBLIC_KEY_INFO*>(info.data()),
                                             &certificate->pCertInfo->SubjectPublicKeyInfo);
  return same ? key : 0;
}

// A DER structure crypt32 decodes (LocalFree'd), wiped before it goes.
struct Decoded {
  BYTE* data = nullptr;
  DWORD size = 0;
  Decoded(LPCSTR type, const BYTE* der, DWORD length) {
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, type, der, length, CRYPT_DECODE_ALLOC_FLAG, nullptr, &data, &size))
      data = nullptr;
  }
  ~Decoded() {
    if (data != nullptr) SecureZeroMemory(data, size);
    LocalFree(data);
  }
};

// The first PEM block of text at header, decoded (wiped when it goes).
struct PemBlock {
  std::vector<BYTE> der;
  PemBlock(std::string_view text, std::string_view header) {
    const size_t at = text.find(header);
    if (at == std::string_view::npos) return;
    text = text.substr(at);
    DWORD n = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER, nullptr, &n,
                              nullptr, nullptr))
      return;
    der.resize(n);
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64HEADER, der.data(), &n,
                              nullptr, nullptr))
      n = 0;
    der.resize(n);
  }
  ~PemBlock() { SecureZeroMemory(der.data(), der.size()); }
};

// Gives certificate the PEM's RSA key (PKCS#8 or PKCS#1, unencrypted) in an
// ephemeral key container, which the certificate's context then owns.
void AttachPemKey(std::string_view bytes, PCCERT_CONTEXT certificate) {
  PemBlock pkcs8(bytes, "-----BEGIN PRIVATE KEY-----"), pkcs1(bytes, "-----BEGIN RSA PRIVATE KEY-----");
  const BYTE* rsa = pkcs1.der.data();
  DWORD rsa_size = static_cast<DWORD>(pkcs1.der.size());
  Decoded info(PKCS_PRIVATE_KEY_INFO, pkcs8.der.data(), static_cast<DWORD>(pkcs8.der.size()));
  if (info.data != nullptr) {
    const auto* key = reinterpret_cast<const CRYPT_PRIVATE_KEY_INFO*>(info.data);
    if (std::strcmp(key->Algorithm.pszObjId, szOID_RSA_RSA) != 0) return;
    rsa = key->PrivateKey.pbData;
    rsa_size = key->PrivateKey.cbData;
  }
  Decoded blob(PKCS_RSA_PRIVATE_KEY, rsa, rsa_size);
  HCRYPTPROV provider = 0;
  HCRYPTKEY key = 0;
  if (blob.data == nullptr || !CryptAcquireContextW(&provider, nullptr, MS_ENH_RSA_AES_PROV_W, PROV_RSA_AES,
                                                    CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
    return;
  CERT_KEY_CONTEXT context{sizeof context, {provider}, AT_KEYEXCHANGE};
  const bool imported = CryptImportKey(provider, blob.data, blob.size, 0, 0, &key);
  if (imported) CryptDestroyKey(key);  // the container keeps the pair
  if (!imported || !CertSetCertificateContextProperty(certificate, CERT_KEY_CONTEXT_PROP_ID, 0, &context))
    CryptReleaseContext(provider, 0);
}

}  // namespace

std::shared_ptr<const Identity> Identity::Read(std::string_view bytes, std::string_view password) {
  if (bytes.size() > MAXDWORD || password.size() > INT_MAX) throw _kelvra_runtime_error(errtext::kIdentityUnreadable);
  auto impl = std::make_unique<Impl>();
  if (bytes.find("-----BEGIN") != std::string_view::npos) {
    PemBlock der(bytes, "-----BEGIN CERTIFICATE-----");
    impl->certificate = der.der.empty() ? nullptr
                                        : CertCreateCertificateContext(X509_ASN_ENCODING, der.der.data(),
                                                                       static_cast<DWORD>(der.der.size()));
    if (impl->certificate != nullptr) AttachPemKey(bytes, impl->certificate);
  } else {
    // The password as UTF-16, wiped after use; the key is not persisted.
    const int n = MultiByteToWideChar(CP_UTF8, 0, password.data(), static_cast<int>(password.size()), nullptr, 0);
    std::vector<wchar_t> typed(static_cast<size_t>(n) + 1, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, password.data(), static_cast<int>(password.size()), typed.data(), n);
    CRYPT_DATA_BLOB pfx{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
    impl->store = PFXImportCertStore(&pfx, typed.data(), PKCS12_NO_PERSIST_KEY);
    SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
    // The certificate that has its key.
    for (PCCERT_CONTEXT c = nullptr;
         impl->store != nullptr && (c = CertEnumCertificatesInStore(impl->store, c)) != nullptr;) {
      if (KeyOf(c) != 0) {
        impl->certificate = CertDuplicateCertificateContext(c);
        CertFreeCertificateContext(c);
        break;
      }
    }
  }
  if (impl->certificate == nullptr || (impl->key = KeyOf(impl->certificate)) == 0)
    throw _kelvra_runtime_error(errtext::kIdentityUnreadable);
  return std::make_shared<const Identity>(std::move(impl));
}

Identity::Identity(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Identity::~Identity() = default;

std::string Identity::Subject() const {
  const auto* der = reinterpret_cast<const char*>(impl_->certificate->pbCertEncoded);
  return RecipientCertificate::Read(std::string_view(der, impl_->certificate->cbCertEncoded), "")[0].Subject();
}

void* Identity::Key() const { return reinterpret_cast<void*>(impl_->key); }
void* Identity::Certificate() const { return const_cast<CERT_CONTEXT*>(impl_->certificate); }
