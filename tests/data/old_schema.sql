-- A database as an earlier version left it: the tables exist without the columns that the
-- start-up upgrade adds, and hold a few rows.
CREATE TABLE profiles (
	id INTEGER NOT NULL, name VARCHAR(200) NOT NULL, company VARCHAR(200), address TEXT, city VARCHAR(100),
	postal_code VARCHAR(20), country VARCHAR(100), email VARCHAR(200), phone VARCHAR(50), website VARCHAR(200),
	tax_id VARCHAR(50), tax_number VARCHAR(50), bank_iban VARCHAR(34), bank_bic VARCHAR(11), bank_name VARCHAR(100),
	logo_path VARCHAR(500), invoice_prefix VARCHAR(20), next_invoice_nr INTEGER, offer_prefix VARCHAR(20),
	next_offer_nr INTEGER, is_default BOOLEAN, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL,
	deleted_at DATETIME, PRIMARY KEY (id));
CREATE TABLE contacts (
	id INTEGER NOT NULL, profile_id INTEGER NOT NULL, name VARCHAR(200) NOT NULL, company VARCHAR(200),
	contact_type VARCHAR(7), address TEXT, city VARCHAR(100), postal_code VARCHAR(20), country VARCHAR(100),
	phone VARCHAR(50), phone2 VARCHAR(50), email VARCHAR(200), email2 VARCHAR(200), website VARCHAR(200), notes TEXT,
	rating INTEGER, birthday DATE, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL, deleted_at DATETIME,
	PRIMARY KEY (id), FOREIGN KEY(profile_id) REFERENCES profiles (id));
CREATE TABLE gigs (
	id INTEGER NOT NULL, profile_id INTEGER NOT NULL, contact_id INTEGER, title VARCHAR(200) NOT NULL, date DATE NOT NULL,
	start_time TIME, end_time TIME, soundcheck_time TIME, location_name VARCHAR(200), location_address TEXT,
	location_city VARCHAR(100), status VARCHAR(10) NOT NULL, fee_net FLOAT, fee_gross FLOAT, tax_rate FLOAT,
	currency VARCHAR(3), travel_km FLOAT, travel_rate FLOAT, notes TEXT, created_at DATETIME NOT NULL,
	updated_at DATETIME NOT NULL, deleted_at DATETIME, PRIMARY KEY (id),
	FOREIGN KEY(profile_id) REFERENCES profiles (id), FOREIGN KEY(contact_id) REFERENCES contacts (id));
CREATE TABLE invoices (
	id INTEGER NOT NULL, gig_id INTEGER, contact_id INTEGER NOT NULL, invoice_number VARCHAR(50) NOT NULL,
	date DATE NOT NULL, due_date DATE, amount_net FLOAT, tax_rate FLOAT, amount_tax FLOAT, amount_gross FLOAT,
	status VARCHAR(9), paid_date DATE, notes TEXT, created_at DATETIME NOT NULL, updated_at DATETIME NOT NULL,
	deleted_at DATETIME, PRIMARY KEY (id), UNIQUE (invoice_number), FOREIGN KEY(gig_id) REFERENCES gigs (id),
	FOREIGN KEY(contact_id) REFERENCES contacts (id));
CREATE TABLE offers (
	id INTEGER NOT NULL, gig_id INTEGER, contact_id INTEGER NOT NULL, offer_number VARCHAR(50) NOT NULL,
	date DATE NOT NULL, valid_until DATE, status VARCHAR(8), notes TEXT, created_at DATETIME NOT NULL,
	updated_at DATETIME NOT NULL, deleted_at DATETIME, PRIMARY KEY (id), UNIQUE (offer_number),
	FOREIGN KEY(gig_id) REFERENCES gigs (id), FOREIGN KEY(contact_id) REFERENCES contacts (id));
CREATE TABLE setlists (
	id INTEGER NOT NULL, name VARCHAR(200) NOT NULL, gig_id INTEGER, notes TEXT, created_at DATETIME NOT NULL,
	updated_at DATETIME NOT NULL, deleted_at DATETIME, PRIMARY KEY (id), FOREIGN KEY(gig_id) REFERENCES gigs (id));
CREATE TABLE tracks (
	id INTEGER NOT NULL, title VARCHAR(300) NOT NULL, artist VARCHAR(200), bpm FLOAT, "key" VARCHAR(10),
	genre VARCHAR(100), label VARCHAR(200), year INTEGER, notes TEXT, created_at DATETIME NOT NULL,
	updated_at DATETIME NOT NULL, deleted_at DATETIME, PRIMARY KEY (id));
CREATE TABLE next_action_log (
	id INTEGER NOT NULL, entity_type VARCHAR(20) NOT NULL, entity_id INTEGER NOT NULL, text VARCHAR(300) NOT NULL,
	action_date DATE, done_at DATETIME NOT NULL, PRIMARY KEY (id));

INSERT INTO profiles (id, name, invoice_prefix, next_invoice_nr, offer_prefix, next_offer_nr, is_default, created_at, updated_at)
	VALUES (1, 'DJ Alt', 'RE', 4, 'ANG', 2, 1, '2023-05-01 10:00:00.000000', '2023-05-01 10:00:00.000000');
INSERT INTO contacts (id, profile_id, name, contact_type, country, created_at, updated_at)
	VALUES (1, 1, 'Club Keller', 'CLUB', 'Deutschland', '2023-05-01 10:00:00.000000', '2023-05-01 10:00:00.000000');
INSERT INTO gigs (id, profile_id, contact_id, title, date, start_time, status, fee_net, created_at, updated_at)
	VALUES (1, 1, 1, 'Sommerfest', '2023-07-15', '20:00:00.000000', 'CONFIRMED', 500.0, '2023-05-01 10:00:00.000000', '2023-05-01 10:00:00.000000');
INSERT INTO invoices (id, gig_id, contact_id, invoice_number, date, amount_net, amount_gross, status, created_at, updated_at)
	VALUES (1, 1, 1, 'RE-2023-003', '2023-07-16', 500.0, 595.0, 'SENT', '2023-07-16 09:00:00.000000', '2023-07-16 09:00:00.000000');
INSERT INTO tracks (id, title, artist, bpm, created_at, updated_at)
	VALUES (1, 'Strobe', 'deadmau5', 128.0, '2023-05-01 10:00:00.000000', '2023-05-01 10:00:00.000000');
INSERT INTO next_action_log (id, entity_type, entity_id, text, done_at)
	VALUES (1, 'gig', 1, 'Vertrag schicken', '2023-06-01 12:00:00.000000');
