// The three JNI exports of orvel.kestrune.Kestrune.
