#!/bin/sh
# check-glossary.sh GLOSSARY FILE...: fails, naming each line, when a Japanese text in FILE
# uses a word that GLOSSARY (po/GLOSSARY-ja) lists as a variant not to use. Of a catalogue
# (*.po) only the translations are read (msgstr and the lines that continue them), since the
# English texts are not Japanese. Without FILEs: the catalogue, the Japanese man pages and the
# Japanese README of this tree.
set -eu
glossary=$1
shift
if [ $# -eq 0 ]; then
    cd "$(dirname "$0")/.."
    set -- po/ja.po man/ja/*.1 packaging/README-ja.in
fi
GLOSSARY=$glossary perl -CSD -e '
    use strict;
    use warnings;
    open(my $list, "<:encoding(UTF-8)", $ENV{GLOSSARY}) or die "$ENV{GLOSSARY}: $!\n";
    my @terms;
    while (<$list>) {
        chomp;
        next if /^#/ || /^\s*$/;
        my ($english, $term, $not, $except) = split /\t/;
        die "$ENV{GLOSSARY}:$.: not three or four fields separated by tabs\n" unless defined $not && $not ne "";
        push @terms, [$english, $term, qr/($not)/, defined $except && $except ne "" ? qr/$except/ : undef];
    }
    my $found = 0;
    for my $file (@ARGV) {
        open(my $in, "<:encoding(UTF-8)", $file) or die "$file: $!\n";
        my $translation = 0;
        while (my $line = <$in>) {
            if ($file =~ /\.po\z/) {
                $translation = 1 if $line =~ /^msgstr/;
                $translation = 0 if $line =~ /^(msgid|msgctxt|#)/;
                next unless $translation;
            }
            for my $t (@terms) {
                my ($english, $term, $not, $except) = @$t;
                next if defined $except && $line =~ $except;
                if ($line =~ $not) {
                    print STDERR "$file:$.: \"$1\": for \"$english\" the term is $term\n";
                    $found = 1;
                }
            }
        }
    }
    exit $found;
' "$@"
