// The camera family test: whether a frame comes from a camera whose look data the engine
// reads in full (TARVO models with the PJV or PJU variant, QZ models with the Orn, Y or
// PJV variant, MELDA and TARVO DUVO cameras).
#pragma once

#include "rawheader/kelmraw_header.h"

// Reads only the header's product id (u32 at 356), camera type (u16 at 780), variant bits
// (u16 at 782) and software package name (24 bytes at 736). False when the product id or
// the variant bits are unset.
bool isTarvoFamilyCamera(const KelmrawHeader& header);
