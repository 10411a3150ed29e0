// Reads quillon-adif's ADI and ADX exports of one station log back with readers this project
// did not write (adif-parser-ts for ADI, the @xmldom/xmldom DOM parser for ADX) and compares
// every record field by field. Usage: node read_back.js QUILLON_ADIF. Exits 77 (skipped) when
// the readers are not installed (npm ci in this directory), except under CI, where that fails.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

let AdifParser, DOMParser;
try {
  ({ AdifParser } = require('adif-parser-ts'));
  ({ DOMParser } = require('@xmldom/xmldom'));
} catch (e) {
  console.log(`the ADIF readers are not installed (npm ci --prefix ${__dirname}): ${e.message}`);
  process.exit(process.env.CI ? 1 : 77);
}

const adifTool = process.argv[2];

// STATION.LOG as the program writes it: PC character set (code page 437), CR LF.
const pc = { 'ä': 0x84, 'ö': 0x94, 'ü': 0x81, 'Ä': 0x8e, 'Ö': 0x99, 'é': 0x82, 'ë': 0x89, 'ß': 0xe1, 'ñ': 0xa4 };
function pcBytes(text) {
  return Buffer.from([...text].map((c) => (c in pc ? pc[c] : c.charCodeAt(0))));
}
const contacts = [
  ['03-07-2024', '14.2001', 'USB', '18:04:09', 'OH2ÄÖ', '59', '57', 'Zürich', 'Jörg Müller, Zoë'],
  ['12-31-2023', '7.0406', 'CW', '23:59:59', '  DL1ABC ', '599', '579', 'Berlin', 'Hans <QRP> & co'],
  ['02-29-2024', '145.5', 'FM', '00:00:00', '', '', '', 'Peñiscola', 'Straße 5'],
  ['06-01-2024', '3.7', 'LSB', '12:00:00', 'W1AW', '', '', '', ''],
];
const line = (c) => '"' + c.slice(0, 1) + '",' + c[1] + ',"' + c.slice(2).join('","') + '"\r\n';
const logText = Buffer.concat(contacts.map((c) => pcBytes(line(c))));

// What each record must hold: the typed texts without outer blanks, ASCII in the plain fields,
// the text as typed beside them in ADX.
const expected = [
  {
    qso_date: '20240307', time_on: '180409', call: 'OH2AeOe', freq: '14.2001', band: '20m',
    mode: 'SSB', submode: 'USB', rst_sent: '59', rst_rcvd: '57', qth: 'Zuerich',
    comment: 'Joerg Mueller, Zoe',
    intl: { qth_intl: 'Zürich', comment_intl: 'Jörg Müller, Zoë' },
  },
  {
    qso_date: '20231231', time_on: '235959', call: 'DL1ABC', freq: '7.0406', band: '40m',
    mode: 'CW', rst_sent: '599', rst_rcvd: '579', qth: 'Berlin', comment: 'Hans <QRP> & co',
    intl: {},
  },
  {
    qso_date: '20240229', time_on: '000000', freq: '145.5', band: '2m', mode: 'FM',
    qth: 'Peniscola', comment: 'Strasse 5', intl: { qth_intl: 'Peñiscola', comment_intl: 'Straße 5' },
  },
  { qso_date: '20240601', time_on: '120000', call: 'W1AW', freq: '3.7', band: '80m', mode: 'SSB',
    submode: 'LSB', intl: {} },
];
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillon-adif-'));
try {
  const logPath = path.join(dir, 'STATION.LOG');
  fs.writeFileSync(logPath, logText);
  const run = (args) => {
    const r = spawnSync(adifTool, [...args, logPath]);
    assert.equal(r.status, 0, r.stderr.toString());
    // Five typed fields held letters beyond ASCII; the record without a call is named.
    assert.match(r.stderr.toString(), /^quillon-adif: \S+:3: no call/m);
    assert.match(r.stderr.toString(), /^quillon-adif: 5 fields held characters beyond ASCII/m);
    return r.stdout;
  };

  // ADI: ASCII only, read by adif-parser-ts (field names come back in lower case).
  const adi = run([]);
  assert.ok(adi.every((b) => b === 0x0d || b === 0x0a || (b >= 0x20 && b < 0x7f)), 'ADI is ASCII');
  const parsed = AdifParser.parseAdi(adi.toString('utf8'));
  assert.equal(parsed.header.adif_ver, '3.1.4');
  assert.equal(parsed.header.programid, 'Quillon');
  assert.equal(parsed.records.length, expected.length);
  expected.forEach(({ intl, ...fields }, i) => assert.deepEqual(parsed.records[i], fields, `ADI record ${i + 1}`));

  // ADX: well-formed XML in UTF-8, every element of each RECORD.
  const adx = run(['--adx']).toString('utf8');
  const problems = [];
  const doc = new DOMParser({ onError: (level, msg) => problems.push(`${level}: ${msg}`) })
    .parseFromString(adx, 'text/xml');
  assert.deepEqual(problems, []);
  assert.equal(doc.documentElement.tagName, 'ADX');
  const header = doc.getElementsByTagName('HEADER')[0];
  assert.equal(header.getElementsByTagName('ADIF_VER')[0].textContent, '3.1.4');
  const records = Array.from(doc.getElementsByTagName('RECORD'));
  assert.equal(records.length, expected.length);
  records.forEach((record, i) => {
    const fields = {};
    for (const el of Array.from(record.childNodes).filter((n) => n.nodeType === 1)) {
      fields[el.tagName.toLowerCase()] = el.textContent;
    }
    const { intl, ...ascii } = expected[i];
    assert.deepEqual(fields, { ...ascii, ...intl }, `ADX record ${i + 1}`);
  });
  console.log(`read back ${expected.length} records from ADI and ADX`);
} finally {
  fs.rmSync(dir, { recursive: true, force: true });
}
