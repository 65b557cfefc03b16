#pragma once

/// The OpenSSL types that certificate interfaces pass by pointer, declared as OpenSSL declares them, so that a host
/// can include the certificate headers without OpenSSL's.
using X509 = struct x509_st;
using X509_STORE_CTX = struct x509_store_ctx_st;
using EVP_MD = struct evp_md_st;
