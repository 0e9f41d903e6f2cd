/*
 * Answers the four known-range and basis operations with kPrepareFailed, without reading their
 * arguments or touching the database, so output buffers and counts stay untouched.
 */
#include "status.h"
#include "vTierstampImpl.h"

int CTierstampLocalData::SetKnownRange(int, const char*, const KNOWN_RANGE_NODE*, int) { return kPrepareFailed; }
int CTierstampLocalData::GetKnownRange(int, const char*, KNOWN_RANGE_NODE*, int*) { return kPrepareFailed; }
int CTierstampLocalData::SetTierstampBasis(int, const char*, const TIERSTAMP_BASIS_NODE*, int) { return kPrepareFailed; }
int CTierstampLocalData::GetTierstampBasis(int, const char*, TIERSTAMP_BASIS_NODE*, int*) { return kPrepareFailed; }
