#include "ui/program_state.h"

#include "jobs/decryption_job.h"
#include "jobs/encryption_job.h"

HINSTANCE programInstance = nullptr;

FileList userSelection;
// Each record pairs one worker with its own status size.
JobControl encryptionJob(kEncryptionStatusSize, EncryptionJob);
JobControl decryptionJob(kDecryptionStatusSize, DecryptionJob);
