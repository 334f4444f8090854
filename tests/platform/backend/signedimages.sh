#!/bin/sh
# Signs copies of a Windows image for the signature tests: signedimages.sh FOLDER IMAGE.
# A test authority (ca.pem) issues the code-signing certificates; other.pem is an authority
# that signed nothing. Every key and certificate is made anew for the run.
set -eu
folder=$1
image=$2
rm -rf "$folder"
mkdir -p "$folder"
cd "$folder"

authority() { # name subject
    openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout "$1.key" -out "$1.pem" \
        -subj "$2" -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

# issue NAME SUBJECT USAGE: a certificate of the test authority for USAGE.
issue() {
    openssl req -newkey rsa:2048 -nodes -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
    printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=%s\n' \
        "$3" >"$1.ext"
    openssl x509 -req -sha256 -days 3650 -in "$1.csr" -CA ca.pem -CAkey ca.key -CAcreateserial \
        -extfile "$1.ext" -out "$1.pem" 2>/dev/null
}

sign() { # certificate digest output
    osslsigncode sign -certs "$1.pem" -key "$1.key" -h "$2" -in "$image" -out "$3" >/dev/null
}

vendor="/O=Marrendell Quenlow Office Software/CN=Marrendell Quenlow Office Software Co.,Ltd"
authority ca "/CN=Nimbrel Test Authority"
authority other "/CN=Nimbrel Other Authority"
issue vendor "$vendor" codeSigning
issue organisation "/O=Only An Organisation" codeSigning
issue mail "/CN=Mail Signer" emailProtection
openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -keyout selfsigned.key \
    -out selfsigned.pem -subj "$vendor" -addext "extendedKeyUsage=codeSigning" 2>/dev/null

cp "$image" unsigned.dll
sign vendor sha256 vendor.dll
sign vendor sha1 vendor-sha1.dll
sign organisation sha256 organisation.dll
sign mail sha256 mail.dll
sign selfsigned sha256 selfsigned.dll

# Changed after signing: one byte of the code, and bytes added at the end.
cp vendor.dll tampered.dll
offset=1024
value=$(od -An -tu1 -j "$offset" -N1 tampered.dll | tr -d ' ')
printf "\\$(printf '%03o' $((value ^ 0x55)))" |
    dd of=tampered.dll bs=1 seek="$offset" count=1 conv=notrunc 2>/dev/null
cp vendor.dll appended.dll
printf 'appended' >>appended.dll
