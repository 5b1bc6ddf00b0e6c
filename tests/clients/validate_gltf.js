// Runs the Khronos glTF validator on each file named on the command line (.glb, or .gltf with
// its resources beside it) and prints every message it reports. Exit status 1 when any file has
// an error or a warning, 0 when none has. The validator's module is found through NODE_PATH.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
        uri: file,
        maxIssues: 0,
        externalResourceFunction: (uri) =>
            Promise.resolve(new Uint8Array(
                fs.readFileSync(path.join(path.dirname(file), decodeURIComponent(uri))))),
    });
    const issues = report.issues;
    for (const m of issues.messages)
        console.log(`${file}: severity ${m.severity} ${m.code} ${m.pointer || ''}: ${m.message}`);
    console.log(`${file}: ${issues.numErrors} errors, ${issues.numWarnings} warnings, ` +
                `${issues.numInfos} infos, ${issues.numHints} hints`);
    return issues.numErrors + issues.numWarnings;
}

(async () => {
    let bad = 0;
    for (const file of process.argv.slice(2)) {
        try {
            bad += await validate(file);
        } catch (e) {
            console.log(`${file}: ${e}`);
            ++bad;
        }
    }
    process.exit(bad ? 1 : 0);
})();
