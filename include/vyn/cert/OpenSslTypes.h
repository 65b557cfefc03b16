#pragma once

/// The OpenSSL types that certificate interfaces pass by pointer, declared as OpenSSL declares them, so that a host
/// can include the certificate headers without OpenSSL's.
typedef struct x509_st X509;
typedef struct x509_store_ctx_st X509_STORE_CTX;
typedef struct evp_md_st EVP_MD;
