"""Reads a /metrics scrape on stdin with the Prometheus client library's parser and prints one line
per sample, "name{labels} value" with the labels sorted, so that a test can compare it with its own
reading. Exits 1 with the parser's message when the text does not parse."""
import sys

from prometheus_client.parser import text_string_to_metric_families

try:
    for family in text_string_to_metric_families(sys.stdin.read()):
        print("# family %s %s" % (family.name, family.type))
        for sample in family.samples:
            labels = ",".join('%s="%s"' % (k, v) for k, v in sorted(sample.labels.items()))
            print("%s%s %r" % (sample.name, "{%s}" % labels if labels else "", sample.value))
except Exception as e:  # the parser's own exceptions are ValueError and its subclasses
    print("does not parse: %s" % e, file=sys.stderr)
    sys.exit(1)
