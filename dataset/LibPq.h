#pragma once
// libpq's functions, taken from the copy that Qt's PostgreSQL driver has loaded into the process. Linking libpq
// into every program would cost each of them its start-up (libpq brings OpenSSL, Kerberos and LDAP with it),
// for a path that only runs once a server connection is open.

#include <libpq-fe.h>

namespace dataset {

struct LibPq {
    decltype(&PQexec) exec;
    decltype(&PQresultStatus) resultStatus;
    decltype(&PQresultErrorField) resultErrorField;
    decltype(&PQclear) clear;
    decltype(&PQerrorMessage) errorMessage;
    decltype(&PQntuples) ntuples;
    decltype(&PQgetvalue) getvalue;
    decltype(&PQputCopyData) putCopyData;
    decltype(&PQputCopyEnd) putCopyEnd;
    decltype(&PQgetResult) getResult;

    // nullptr when libpq is not loaded or lacks one of them.
    static const LibPq* loaded();
};

} // namespace dataset
