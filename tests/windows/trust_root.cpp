// Makes the Windows it runs in trust a certificate authority: adds the DER certificate in the file
// it is given to the local machine's trusted roots. Under Wine that is the prefix's own store, so a
// test server's authority is trusted there and nowhere else.
//   trust_root CERTIFICATE.der
#include <windows.h>

#include <wincrypt.h>

#include <cstdio>
#include <vector>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: trust_root CERTIFICATE.der\n");
        return 2;
    }
    FILE *file = _wfopen(argv[1], L"rb");
    if (!file) {
        std::fprintf(stderr, "cannot open the certificate\n");
        return 1;
    }
    std::vector<BYTE> certificate;
    BYTE chunk[4096];
    for (size_t read; (read = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        certificate.insert(certificate.end(), chunk, chunk + read);
    std::fclose(file);

    HCERTSTORE roots = CertOpenStore(CERT_STORE_PROV_SYSTEM_W,
                                     0,
                                     0,
                                     CERT_SYSTEM_STORE_LOCAL_MACHINE,
                                     L"Root");
    if (!roots) {
        std::fprintf(stderr, "cannot open the trusted roots: error %lu\n", GetLastError());
        return 1;
    }
    const BOOL added = CertAddEncodedCertificateToStore(roots,
                                                        X509_ASN_ENCODING,
                                                        certificate.data(),
                                                        static_cast<DWORD>(certificate.size()),
                                                        CERT_STORE_ADD_REPLACE_EXISTING,
                                                        nullptr);
    const DWORD error = GetLastError();
    CertCloseStore(roots, 0);
    if (!added) {
        std::fprintf(stderr, "cannot add the certificate: error %lu\n", error);
        return 1;
    }
    std::printf("trusted\n");
    return 0;
}
