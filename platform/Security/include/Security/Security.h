// Everything of the security stand-in.
#pragma once

#include "Security/SecBase.h"
#include "Security/SecCertificate.h"
#include "Security/SecIdentity.h"
#include "Security/SecImportExport.h"
#include "Security/SecItem.h"
#include "Security/SecTrust.h"
