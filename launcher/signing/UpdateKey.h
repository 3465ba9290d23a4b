#pragma once

// The public key (Ed25519, PEM) whose signatures the launcher accepts on an
// update, built in from the file named by TARNHOLT_UPDATE_KEY.

namespace tarnholt {

extern char const kUpdatePublicKey[];

}
